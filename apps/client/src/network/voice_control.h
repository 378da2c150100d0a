#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/src/network/api.h"
#include "client/src/network/login.h"
#include "client/src/network/ui_updates.h"
#include "client/src/network/worker_command.h"
#include "client/src/voice/voice_retry.h"
#include "client/src/voice/volume_settings.h"
#include "platform/audio/device_layer.h"
#include "runtime/bounded_queue.h"
#include "runtime/clock.h"
#include "runtime/runtime.h"
#include "voice/individual/voice_event.h"
#include "voice/individual/voice_join.h"
#include "voice/webrtc/webrtcbin_connection.h"

namespace qm::client::network {

// Runs one voice attempt: voice_connect_task in the program, a stand-in in the worker's tests.
using VoiceConnectTask = std::function<boost::asio::awaitable<voice::VoiceResult<voice::VoiceRoom>>(
    voice::VoiceJoinSettings)>;

// What a voice attempt needs from outside the worker.
struct VoiceEnvironment {
  platform::audio::HostFactory audio_hosts;
  voice::PeerConnectionFactory peer_connections;
  VoiceConnectTask connect = voice::voice_connect_task;
};

// Peer connections on webrtcbin pipelines, from the media module beside the program, whose
// callbacks run on `runtime`; the settings are for tests only. No STUN or TURN server is ever used,
// so the ICE servers are ignored.
[[nodiscard]] voice::PeerConnectionFactory webrtcbin_connections(
    runtime::RuntimeHandle runtime, voice::webrtc::WebRtcBinSettings settings = {});

// Whether a voice error is worth another attempt: an old client in the room, a refused ticket
// and a broken codec come back the same however often the client tries.
[[nodiscard]] bool voice_retry_wanted(const voice::VoiceError& error) noexcept;

// The network worker's voice: the retry record, the running attempt or the live room, the
// attempt's event queue and the user's mute and sound-off choices. The worker calls it at the
// steps of its loop, from the branches of its select and for the voice commands.
//
// Home: the worker's task; it owns all its state and takes no locks.
class VoiceControl {
 public:
  using Clock = runtime::Clock;
  using AttemptOutcome = runtime::Result<voice::VoiceResult<voice::VoiceRoom>>;
  using AttemptEvent =
      decltype(std::declval<runtime::JoinHandle<voice::VoiceResult<voice::VoiceRoom>>&>()
                   .join_event());
  using EventsEvent =
      decltype(std::declval<runtime::QueueReceiver<voice::VoiceEvent>&>().receive_event());

  struct Setup {
    std::shared_ptr<UiUpdates> ui;
    runtime::RuntimeHandle runtime;
    const Clock* clock = nullptr;
    VoiceEnvironment environment;
    // Set while the window is hidden in the tray; may be null (never hidden).
    std::shared_ptr<const std::atomic<bool>> window_hidden;
    // Absent: the system default.
    std::optional<std::string> input_device;
    std::optional<std::string> output_device;
  };

  explicit VoiceControl(Setup setup);
  VoiceControl(const VoiceControl&) = delete;
  VoiceControl& operator=(const VoiceControl&) = delete;
  // Also when the worker's task is aborted: a running attempt must not outlive it. A live room
  // let go this way gives itself back in the background.
  ~VoiceControl();

  [[nodiscard]] VoiceRetry& retry() noexcept { return retry_; }

  // A retry in 2, 2 or 4 s while attempts remain and one is wanted, else voice ends for good.
  void schedule_voice_retry(bool wanted);

  // The room the user wants is no longer the current channel: voice ends there.
  [[nodiscard]] boost::asio::awaitable<void> check_target(const std::string& current_channel_id);
  // Whether an attempt may start now; the worker adds that no command waits.
  [[nodiscard]] bool attempt_due() const;
  void start_attempt(const ServerSession& session, const ConnectionSettings& connection,
                     const VolumeSettings& volumes);

  // The select's branches; each is empty while it cannot fire.
  [[nodiscard]] std::optional<AttemptEvent> attempt_event();
  [[nodiscard]] std::optional<runtime::DeadlineEvent> retry_timer() const;
  [[nodiscard]] std::optional<EventsEvent> voice_event();
  [[nodiscard]] boost::asio::awaitable<void> handle_attempt(AttemptOutcome outcome,
                                                            const VolumeSettings& volumes);
  // nullopt: every sender of the queue is gone.
  [[nodiscard]] boost::asio::awaitable<void> handle_event(std::optional<voice::VoiceEvent> event);

  [[nodiscard]] boost::asio::awaitable<void> toggle_voice(const std::string& current_channel_id);
  [[nodiscard]] boost::asio::awaitable<void> toggle_mute();
  void toggle_sound();
  [[nodiscard]] boost::asio::awaitable<void> apply_devices(ApplyAudioDevices devices,
                                                           const std::string& current_channel_id);
  // New volumes reach a live room at once.
  void apply_volumes(const VolumeSettings& volumes);

  // Aborts a running attempt and leaves a live room, waiting for the leave; the retry record
  // stays as it is.
  [[nodiscard]] boost::asio::awaitable<void> stop();

 private:
  [[nodiscard]] voice::VoiceRoom* live_room();
  void abort_attempt();
  [[nodiscard]] boost::asio::awaitable<void> leave();

  std::shared_ptr<UiUpdates> ui_;
  runtime::RuntimeHandle runtime_;
  const Clock& clock_;
  VoiceEnvironment environment_;
  std::shared_ptr<const std::atomic<bool>> window_hidden_;
  std::optional<std::string> input_device_;
  std::optional<std::string> output_device_;

  VoiceRetry retry_;
  voice::VoiceConnection connection_;
  std::optional<runtime::QueueReceiver<voice::VoiceEvent>> events_;
  bool muted_ = false;
  bool sound_off_ = false;
};

}  // namespace qm::client::network
