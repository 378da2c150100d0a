#pragma once

#include <boost/asio/awaitable.hpp>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_control.h"
#include "audio/playback_mixer.h"
#include "client/src/network/voice_control.h"
#include "http/testing/test_server.h"
#include "platform/testing/fake_audio.h"
#include "runtime/oneshot.h"
#include "voice/individual/voice_event.h"

namespace qm::client::network::testing {

// Stands in for the voice connect task. Each attempt records what the worker handed it and then
// waits until the test ends it: with a room on fake sound devices and fake connections whose
// signalling goes to a loopback server of this stub, with an error, or with an exception.
// The test speaks for the room through the attempt's event queue.
class StubVoiceRooms {
 public:
  static constexpr const char* kMicrophone = "Микрофон";
  static constexpr const char* kSecondMicrophone = "Второй микрофон";
  static constexpr const char* kSpeakers = "Динамики";

  // What the worker handed an attempt.
  struct Handed {
    std::string server_url;
    std::string channel_id;
    std::optional<std::string> input_device;
    std::optional<std::string> output_device;
    std::uint16_t microphone_volume = 0;
    bool muted = false;
    bool sound_off = false;
    audio::VolumeMap user_volumes;
  };

  StubVoiceRooms();
  StubVoiceRooms(const StubVoiceRooms&) = delete;
  StubVoiceRooms& operator=(const StubVoiceRooms&) = delete;
  ~StubVoiceRooms();

  [[nodiscard]] VoiceEnvironment environment();

  // Blocks until attempt number `number` (from 1) has started; what it was handed.
  Handed wait_for_attempt(std::size_t number);
  [[nodiscard]] std::size_t attempts() const;
  // Blocks until the attempt's task has ended, whether ended by the test or aborted.
  void wait_until_ended(std::size_t number);

  // Ends the newest attempt.
  void succeed();
  void fail(voice::VoiceError error);
  void throw_instead();

  // The newest attempt's event queue.
  void send_event(voice::VoiceEvent event);
  // Its last sender goes: the room has ended on its own.
  void end_events();

  // The newest room's audio control and what its mixer was last given.
  [[nodiscard]] std::shared_ptr<audio::AudioControl> control() const;
  [[nodiscard]] audio::VolumeMap room_volumes() const;

  // Publisher changes are refused from now on (true) or taken (false).
  void refuse_mute(bool refuse);
  // "configure" messages and close requests the rooms sent.
  [[nodiscard]] std::vector<bool> mute_requests() const;
  [[nodiscard]] std::size_t close_requests() const;

  struct Attempt;
  struct State;

 private:
  struct Ending;
  [[nodiscard]] static boost::asio::awaitable<voice::VoiceResult<voice::VoiceRoom>> run_attempt(
      std::shared_ptr<State> state, std::shared_ptr<Attempt> attempt,
      runtime::OneshotReceiver<Ending> ending, voice::VoiceJoinSettings settings,
      std::string origin);
  [[nodiscard]] std::shared_ptr<Attempt> newest() const;
  void end_newest(Ending ending);

  std::shared_ptr<State> state_;
  platform::audio::testing::FakeAudioSystem audio_;
  http::testing::TestServer server_;
};

}  // namespace qm::client::network::testing
