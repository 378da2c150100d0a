#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "janus_fixture.h"
#include "network/worker.h"
#include "platform/testing/fake_audio.h"
#include "test_support.h"
#include "voice/individual/voice_join.h"

namespace qm::client::network::testing {

inline constexpr char kLoggedIn[] =
    "status: Подключение защищено. Можно создавать каналы и приглашать друзей.";
inline constexpr float kToneAmplitude = 0.3f;

// One client's sound card: a microphone that says a tone, a speaker that records, both running
// in 10 ms buffers on the monotonic clock.
struct SoundCard {
  SoundCard(double tone_hz, platform::audio::ConfigRange format)
      : audio(platform::audio::testing::Pacing::clock) {
    using platform::audio::Direction;
    platform::audio::testing::FakeDeviceSpec microphone;
    microphone.name = "Микрофон";
    microphone.direction = Direction::input;
    microphone.ranges = {format};
    microphone.is_default = true;
    microphone.signal =
        platform::audio::testing::CaptureSignal::modulated_tone(tone_hz, kToneAmplitude);
    audio.add_device(microphone);
    platform::audio::testing::FakeDeviceSpec speaker;
    speaker.name = "Динамики";
    speaker.ranges = {format};
    speaker.is_default = true;
    audio.add_device(speaker);
  }

  // The strongest frequency of the last second the speaker played; 0 without a speaker.
  [[nodiscard]] double heard() const {
    using namespace std::chrono_literals;
    const auto sink = audio.sink("Динамики");
    if (!sink) return 0.0;
    const auto end = sink->end_time();
    return sink->dominant_frequency(end - 1s, end, 200.0, 1000.0);
  }

  // The RMS of the last half second the speaker played.
  [[nodiscard]] double level() const {
    using namespace std::chrono_literals;
    const auto sink = audio.sink("Динамики");
    if (!sink) return 0.0;
    const auto end = sink->end_time();
    return sink->rms(end - 500ms, end);
  }

  platform::audio::testing::FakeAudioSystem audio;
};

// Voice for a whole worker on `card`, through webrtcbin from the namespace's client address.
inline VoiceEnvironment voice_through(runtime::RuntimeHandle runtime, SoundCard& card) {
  return VoiceEnvironment{
      card.audio.host_factory(),
      webrtcbin_connections(std::move(runtime), {.test_local_address = std::string(
                                                     devserver::testing::kClientAddress)}),
      voice::voice_connect_task};
}

// A whole worker with `card` as its sound card; returns once it is logged in.
inline std::unique_ptr<WorkerClient> connect_voice_client(runtime::Runtime& runtime,
                                                          const runtime::Clock& clock,
                                                          const std::string& server_origin,
                                                          const std::string& nickname,
                                                          SoundCard& card) {
  auto client = std::make_unique<WorkerClient>(runtime, clock, server_origin, nickname,
                                               voice_through(runtime.handle(), card), nullptr);
  client->ui().wait_for(kLoggedIn);
  return client;
}

// `owner` creates a channel and an invite that `uses` others may redeem; gives the invite link.
inline std::optional<std::string> create_voice_channel(WorkerClient& owner, std::uint32_t uses) {
  owner.send(CreateChannel{"Голос"});
  owner.ui().wait_for("status: Готово");
  owner.send(CreateInvite{uses});
  owner.ui().wait_for("status: Приглашение создано. Скопируй ссылку и отправь другу.");
  return owner.ui().last_with_prefix("invite_link: ");
}

// Waits, on real time because real media flows, until `check` holds; false after `limit`.
template <class Check>
bool within(std::chrono::seconds limit, Check check) {
  using namespace std::chrono_literals;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!check()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// The reference server relaying voice to a Janus of its own, and whole workers that talk through
// them with webrtcbin from the namespace's client address.
class VoiceEndToEndTest : public ::testing::Test {
 protected:
  std::unique_ptr<WorkerClient> connect(const std::string& nickname, SoundCard& card) {
    return connect_voice_client(runtime_, clock_, server_.origin(), nickname, card);
  }

  devserver::testing::JanusProcess janus_;
  DevServer server_{std::nullopt, devserver::VoiceOptions{.janus_url = janus_.url(),
                                                          .admin_key = janus_.admin_key()}};
  runtime::SteadyClock clock_;
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
};

}  // namespace qm::client::network::testing
