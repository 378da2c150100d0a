#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/src/network/worker.h"
#include "janus_fixture.h"
#include "offer_log.h"
#include "platform/testing/fake_audio.h"
#include "test_support.h"
#include "voice/individual/voice_join.h"

namespace qm::client::network::testing {

inline constexpr char kLoggedIn[] =
    "status: Подключение защищено. Можно создавать каналы и приглашать друзей.";
inline constexpr float kToneAmplitude = 0.3f;

// One client's sound card: a microphone that says a tone, a speaker that records, both running
// in 10 ms buffers on the monotonic clock, `drift_ppm` fast (or slow, when negative).
struct SoundCard {
  SoundCard(double tone_hz, platform::audio::ConfigRange format, double drift_ppm = 0.0)
      : audio(platform::audio::testing::Pacing::clock) {
    using platform::audio::Direction;
    platform::audio::testing::FakeDeviceSpec microphone;
    microphone.name = "Микрофон";
    microphone.direction = Direction::input;
    microphone.ranges = {format};
    microphone.is_default = true;
    microphone.signal =
        platform::audio::testing::CaptureSignal::modulated_tone(tone_hz, kToneAmplitude);
    microphone.drift_ppm = drift_ppm;
    audio.add_device(microphone);
    platform::audio::testing::FakeDeviceSpec speaker;
    speaker.name = "Динамики";
    speaker.ranges = {format};
    speaker.is_default = true;
    speaker.drift_ppm = drift_ppm;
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

  // Whether the strongest frequency of the last second is `frequency_hz`, give or take 5 Hz.
  [[nodiscard]] bool mostly_hears(double frequency_hz) const {
    return std::abs(heard() - frequency_hz) <= 5.0;
  }

  // The RMS of the last half second the speaker played.
  [[nodiscard]] double level() const {
    using namespace std::chrono_literals;
    const auto sink = audio.sink("Динамики");
    if (!sink) return 0.0;
    const auto end = sink->end_time();
    return sink->rms(end - 500ms, end);
  }

  // The amplitude of `frequency_hz` in the last `window` the speaker played: about 0.15 for a
  // voice that passes at full strength, as the tone's swells halve it on average.
  [[nodiscard]] double tone(double frequency_hz,
                            std::chrono::milliseconds window = std::chrono::seconds(1)) const {
    const auto sink = audio.sink("Динамики");
    if (!sink) return 0.0;
    const auto end = sink->end_time();
    return std::numbers::sqrt2 * sink->level_at(frequency_hz, end - window, end);
  }

  // Whether the last half second the speaker played was exact silence.
  [[nodiscard]] bool silent() const {
    using namespace std::chrono_literals;
    const auto sink = audio.sink("Динамики");
    if (!sink) return false;
    const auto end = sink->end_time();
    const auto played = sink->samples(end - 500ms, end);
    return !played.empty() &&
           std::all_of(played.begin(), played.end(), [](float sample) { return sample == 0.0f; });
  }

  platform::audio::testing::FakeAudioSystem audio;
};

// Voice for a whole worker on `card`, through webrtcbin from the namespace's client address;
// with `offers`, its connections are counted there.
inline VoiceEnvironment voice_through(runtime::RuntimeHandle runtime, SoundCard& card,
                                      OfferLog* offers = nullptr) {
  auto connections = webrtcbin_connections(
      std::move(runtime), {.test_local_address = std::string(devserver::testing::kClientAddress)});
  if (offers) connections = offers->counting(std::move(connections));
  return VoiceEnvironment{card.audio.host_factory(), std::move(connections),
                          voice::voice_connect_task};
}

// A whole worker with `card` as its sound card; returns once it is logged in.
inline std::unique_ptr<WorkerClient> connect_voice_client(
    runtime::Runtime& runtime, const runtime::Clock& clock, const std::string& server_origin,
    const std::string& nickname, SoundCard& card, OfferLog* offers = nullptr) {
  auto client =
      std::make_unique<WorkerClient>(runtime, clock, server_origin, nickname,
                                     voice_through(runtime.handle(), card, offers), nullptr);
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

// `owner` creates a channel and brings each of `guests` in by its invite; gives the invite link.
inline std::optional<std::string> share_voice_channel(WorkerClient& owner,
                                                      std::initializer_list<WorkerClient*> guests) {
  auto link = create_voice_channel(owner, 5);
  if (!link) return link;
  for (auto* guest : guests) {
    guest->send(RedeemInvite{*link});
    guest->ui().wait_for("finish_redeem ok");
  }
  return link;
}

// The account ids of a voice roster, sorted: clients that press voice together join in either
// order.
inline std::vector<std::string> member_ids(const std::vector<VoiceMember>& members) {
  std::vector<std::string> ids;
  for (const auto& member : members) ids.push_back(member.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Waits, on real time because real media flows, until `check` holds; false after `limit`.
template <class Check>
bool within(std::chrono::milliseconds limit, Check check) {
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
  // Each client runs on a runtime of its own, as each program does: its media ticks never wait
  // for another client's. With `offers`, the client's connections are counted there.
  std::unique_ptr<WorkerClient> connect(const std::string& nickname, SoundCard& card,
                                        OfferLog* offers = nullptr) {
    auto& runtime = client_runtimes_.emplace_back(runtime::Runtime::create().value());
    return connect_voice_client(runtime, clock_, server_.origin(), nickname, card, offers);
  }

  devserver::testing::JanusProcess janus_;
  DevServer server_{std::nullopt, devserver::VoiceOptions{.janus_url = janus_.url(),
                                                          .admin_key = janus_.admin_key()}};
  runtime::SteadyClock clock_;
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
  // Kept to the end: a room let go without leave is closed on its client's runtime.
  std::deque<runtime::Runtime> client_runtimes_;
};

}  // namespace qm::client::network::testing
