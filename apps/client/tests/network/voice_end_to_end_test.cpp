#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "janus_fixture.h"
#include "network/worker.h"
#include "platform/testing/fake_audio.h"
#include "test_support.h"
#include "voice/individual/voice_join.h"

namespace qm::client::network {
namespace {

using namespace std::chrono_literals;
using platform::audio::ConfigRange;
using platform::audio::Direction;
using platform::audio::SampleFormat;
using platform::audio::testing::CaptureSignal;
using platform::audio::testing::FakeAudioSystem;
using platform::audio::testing::FakeDeviceSpec;
using platform::audio::testing::Pacing;
using testing::DevServer;
using testing::WorkerClient;

constexpr char kLoggedIn[] =
    "status: Подключение защищено. Можно создавать каналы и приглашать друзей.";
constexpr float kAmplitude = 0.3f;

// One client's sound card: a microphone that says a tone, a speaker that records, both running
// in 10 ms buffers on the monotonic clock.
struct SoundCard {
  SoundCard(double tone_hz, ConfigRange format) : audio(Pacing::clock) {
    FakeDeviceSpec microphone;
    microphone.name = "Микрофон";
    microphone.direction = Direction::input;
    microphone.ranges = {format};
    microphone.is_default = true;
    microphone.signal = CaptureSignal::modulated_tone(tone_hz, kAmplitude);
    audio.add_device(microphone);
    FakeDeviceSpec speaker;
    speaker.name = "Динамики";
    speaker.ranges = {format};
    speaker.is_default = true;
    audio.add_device(speaker);
  }

  // The strongest frequency of the last second the speaker played; 0 without a speaker.
  [[nodiscard]] double heard() const {
    const auto sink = audio.sink("Динамики");
    if (!sink) return 0.0;
    const auto end = sink->end_time();
    return sink->dominant_frequency(end - 1s, end, 200.0, 1000.0);
  }

  // The RMS of the last half second the speaker played.
  [[nodiscard]] double level() const {
    const auto sink = audio.sink("Динамики");
    if (!sink) return 0.0;
    const auto end = sink->end_time();
    return sink->rms(end - 500ms, end);
  }

  FakeAudioSystem audio;
};

// Waits, on real time because real media flows, until `check` holds; false after `limit`.
template <class Check>
bool within(std::chrono::seconds limit, Check check) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!check()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

class VoiceEndToEndTest : public ::testing::Test {
 protected:
  std::unique_ptr<WorkerClient> connect(const std::string& nickname, SoundCard& card) {
    VoiceEnvironment voice{
        card.audio.host_factory(),
        webrtcbin_connections(runtime_.handle(), {.test_local_address = std::string(
                                                      devserver::testing::kClientAddress)}),
        voice::voice_connect_task};
    auto client = std::make_unique<WorkerClient>(runtime_, clock_, server_.origin(), nickname,
                                                 std::move(voice), nullptr);
    client->ui().wait_for(kLoggedIn);
    return client;
  }

  devserver::testing::JanusProcess janus_;
  DevServer server_{std::nullopt, devserver::VoiceOptions{.janus_url = janus_.url(),
                                                          .admin_key = janus_.admin_key()}};
  runtime::SteadyClock clock_;
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
};

TEST_F(VoiceEndToEndTest, TwoClientsInOneChannelHearEachOtherAndMuteReachesTheOther) {
  SoundCard card_a(440.0, ConfigRange{44100, 44100, 2, SampleFormat::i16});
  SoundCard card_b(660.0, ConfigRange{48000, 48000, 1, SampleFormat::f32});
  auto alice = connect("Алиса", card_a);
  auto bob = connect("Боб", card_b);

  alice->send(CreateChannel{"Голос"});
  alice->ui().wait_for("status: Готово");
  alice->send(CreateInvite{5});
  alice->ui().wait_for("status: Приглашение создано. Скопируй ссылку и отправь другу.");
  const auto link = alice->ui().last_with_prefix("invite_link: ");
  ASSERT_TRUE(link);
  bob->send(RedeemInvite{*link});
  bob->ui().wait_for("finish_redeem ok");

  alice->send(ToggleVoice{});
  bob->send(ToggleVoice{});
  alice->ui().wait_for("voice_connected");
  bob->ui().wait_for("voice_connected");

  EXPECT_TRUE(within(10s, [&] { return std::abs(card_a.heard() - 660.0) <= 5.0; }))
      << "Алиса слышит " << card_a.heard();
  EXPECT_TRUE(within(10s, [&] { return std::abs(card_b.heard() - 440.0) <= 5.0; }))
      << "Боб слышит " << card_b.heard();

  // Muted, Bob's tone falls at least 30 dB at Alice's; unmuted, it comes back.
  const double loud = card_a.level();
  bob->send(ToggleMute{});
  bob->ui().wait_for("microphone_muted on");
  EXPECT_TRUE(within(5s, [&] { return card_a.level() < loud / 31.6; }))
      << loud << " -> " << card_a.level();
  bob->send(ToggleMute{});
  bob->ui().wait_for("microphone_muted off");
  EXPECT_TRUE(within(5s, [&] { return card_a.level() > loud / 2.0; }))
      << loud << " -> " << card_a.level();
  EXPECT_EQ(bob->ui().count("mark_microphone_muted"), 0U);

  // Leaving gives the room back: the other one stops hearing the tone.
  bob->send(ToggleVoice{});
  bob->ui().wait_for("voice_left");
  EXPECT_TRUE(within(10s, [&] { return card_a.level() < 0.01; })) << card_a.level();
  alice->shut_down();
  bob->shut_down();
}

}  // namespace
}  // namespace qm::client::network
