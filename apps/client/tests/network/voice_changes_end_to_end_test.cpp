// Changes that reach a live room end to end: a media server that restarts, per-user volumes, a
// new microphone, and a publisher whose packets cannot be decoded.
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <numbers>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "voice/webrtc/testing/connection_steps.h"
#include "voice/webrtc/webrtcbin_connection.h"
#include "voice_end_to_end_fixture.h"

namespace qm::client::network {
namespace {

using namespace std::chrono_literals;
using platform::audio::ConfigRange;
using platform::audio::SampleFormat;
using testing::Recorder;
using testing::SoundCard;
using testing::within;
using testing::WorkerClient;
using Duration = platform::audio::testing::FakeSink::Duration;

constexpr double kToneA = 440.0;
constexpr double kToneB = 660.0;

// The level of one frequency in the last second a card's speaker played: a whole number of the
// tones' periods and of their 3 Hz swell, so the measure holds still while the tone does.
double level_at(const SoundCard& card, double frequency_hz) {
  const auto sink = card.audio.sink("Динамики");
  if (!sink) return 0.0;
  const Duration end = sink->end_time();
  return sink->level_at(frequency_hz, end - 1s, end);
}

// Waits until the card's speaker has played one more second than now, so that the next
// measure sees only what came after this point.
bool one_more_second(const SoundCard& card) {
  const auto sink = card.audio.sink("Динамики");
  if (!sink) return false;
  const Duration from = sink->end_time();
  return within(5s, [&] { return sink->end_time() >= from + 1s; });
}

// The level of one frequency in the best of the next three seconds: a dropout of a loaded
// machine only ever lowers a second's level.
double steady_level_at(const SoundCard& card, double frequency_hz) {
  double best = 0.0;
  for (int second = 0; second < 3 && one_more_second(card); ++second) {
    best = std::max(best, level_at(card, frequency_hz));
  }
  return best;
}

double decibels(double level, double reference) { return 20.0 * std::log10(level / reference); }

bool hears(const SoundCard& card, double frequency_hz) {
  return within(10s, [&] { return card.mostly_hears(frequency_hz); });
}

// The retry lines ("voice_retry 2", "voice_off") a client showed after its first `skipped`
// lines.
std::vector<std::string> retries_after(Recorder& ui, std::size_t skipped) {
  const auto lines = ui.lines();
  std::vector<std::string> retries;
  for (std::size_t i = skipped; i < lines.size(); ++i) {
    if (lines[i].starts_with("voice_retry") || lines[i] == "voice_off") {
      retries.push_back(lines[i]);
    }
  }
  return retries;
}

// Alice and Bob in one voice channel, each hearing the other's tone.
class VoiceChangesTest : public testing::VoiceEndToEndTest {
 protected:
  void SetUp() override {
    alice_ = connect("Алиса", card_a_);
    bob_ = connect("Боб", card_b_);
    const auto link = testing::share_voice_channel(*alice_, {bob_.get()});
    ASSERT_TRUE(link);
    invite_token_ = link->substr(link->rfind('/') + 1);

    alice_->send(ToggleVoice{});
    bob_->send(ToggleVoice{});
    ASSERT_TRUE(alice_->ui().wait_for("voice_connected"));
    ASSERT_TRUE(bob_->ui().wait_for("voice_connected"));
    ASSERT_TRUE(hears(card_a_, kToneB)) << "Алиса слышит " << card_a_.heard();
    ASSERT_TRUE(hears(card_b_, kToneA)) << "Боб слышит " << card_b_.heard();
  }

  void TearDown() override {
    if (alice_) alice_->shut_down();
    if (bob_) bob_->shut_down();
  }

  SoundCard card_a_{kToneA, ConfigRange{44100, 44100, 2, SampleFormat::i16}};
  SoundCard card_b_{kToneB, ConfigRange{48000, 48000, 1, SampleFormat::f32}};
  std::unique_ptr<WorkerClient> alice_;
  std::unique_ptr<WorkerClient> bob_;
  std::string invite_token_;
};

TEST_F(VoiceChangesTest, PerUserVolumesAndANewMicrophoneReachTheLiveRoom) {
  const double full = steady_level_at(card_a_, kToneB);
  ASSERT_GT(full, 0.01) << "Bob's tone is too faint at Alice's to measure against";
  const std::string bob_id = bob_->identity().account_id();

  // At 0 Bob's tone falls more than 40 dB, and stays down.
  alice_->publish_volumes({.user_volumes = {{bob_id, 0}}});
  EXPECT_TRUE(within(3s, [&] { return level_at(card_a_, kToneB) < full / 100.0; }))
      << full << " -> " << level_at(card_a_, kToneB);
  ASSERT_TRUE(one_more_second(card_a_));
  EXPECT_LT(level_at(card_a_, kToneB), full / 100.0);
  EXPECT_LT(card_a_.level(), full / 100.0) << "Alice hears something else instead";

  alice_->publish_volumes({.user_volumes = {{bob_id, 100}}});
  EXPECT_TRUE(within(5s, [&] { return level_at(card_a_, kToneB) > full / 1.41; }))
      << full << " -> " << level_at(card_a_, kToneB);

  // At 200 it rises by 6 dB: the doubled 0.3 stays below full scale.
  alice_->publish_volumes({.user_volumes = {{bob_id, 200}}});
  EXPECT_TRUE(
      within(5s, [&] { return std::abs(decibels(level_at(card_a_, kToneB), full) - 6.0) <= 1.5; }))
      << full << " -> " << level_at(card_a_, kToneB);
  alice_->publish_volumes({.user_volumes = {{bob_id, 100}}});

  // A second microphone: the worker leaves and joins again at once, and Bob hears it.
  platform::audio::testing::FakeDeviceSpec second;
  second.name = "Микрофон 550";
  second.direction = platform::audio::Direction::input;
  second.ranges = {ConfigRange{48000, 48000, 1, SampleFormat::f32}};
  second.signal =
      platform::audio::testing::CaptureSignal::modulated_tone(550.0, testing::kToneAmplitude);
  card_a_.audio.add_device(second);
  alice_->send(ApplyAudioDevices{"Микрофон 550", std::nullopt});
  ASSERT_TRUE(alice_->ui().wait_for("devices_applied"));
  ASSERT_TRUE(alice_->ui().wait_for("voice_connected", 2));
  EXPECT_TRUE(retries_after(alice_->ui(), 0).empty()) << "the reconnect waited for a retry";
  EXPECT_TRUE(hears(card_b_, 550.0)) << "Боб слышит " << card_b_.heard();
  EXPECT_TRUE(hears(card_a_, kToneB)) << "Алиса слышит " << card_a_.heard();
  // Bob's room took Alice's new feed on the m-line her old one left inactive, and stayed live.
  EXPECT_EQ(bob_->ui().count("voice_connected"), 1u);
  EXPECT_FALSE(bob_->ui().last_with_prefix("status: Голос: "))
      << *bob_->ui().last_with_prefix("status: Голос: ");
}

TEST_F(VoiceChangesTest, BothComeBackOnTheirOwnAfterTheMediaServerRestarts) {
  const std::size_t alice_seen = alice_->ui().lines().size();
  const std::size_t bob_seen = bob_->ui().lines().size();
  janus_.kill_now();
  janus_.start();

  for (WorkerClient* client : {alice_.get(), bob_.get()}) {
    EXPECT_TRUE(within(20s, [&] {
      return client->ui().last_with_prefix("status: Голос: ").has_value() &&
             client->ui().count("voice_connected") == 2;
    })) << ::testing::PrintToString(client->ui().lines());
  }
  EXPECT_TRUE(hears(card_a_, kToneB)) << "Алиса слышит " << card_a_.heard();
  EXPECT_TRUE(hears(card_b_, kToneA)) << "Боб слышит " << card_b_.heard();

  // Live again, the retry counters are back at 0: when the media server stays away, each worker
  // spends all three attempts before it gives up.
  const std::size_t alice_live = alice_->ui().lines().size();
  const std::size_t bob_live = bob_->ui().lines().size();
  EXPECT_FALSE(retries_after(alice_->ui(), alice_seen).empty());
  EXPECT_FALSE(retries_after(bob_->ui(), bob_seen).empty());
  janus_.kill_now();
  const std::vector<std::string> all_attempts{"voice_retry 2", "voice_retry 2", "voice_retry 4",
                                              "voice_off"};
  EXPECT_TRUE(within(20s,
                     [&] {
                       return retries_after(alice_->ui(), alice_live) == all_attempts &&
                              retries_after(bob_->ui(), bob_live) == all_attempts;
                     }))
      << ::testing::PrintToString(retries_after(alice_->ui(), alice_live))
      << ::testing::PrintToString(retries_after(bob_->ui(), bob_live));
}

// --- A publisher that sends what the test gives it ---

constexpr int kOpusRate = 48000;
constexpr int kFrameSamples = 960;  // 20 ms

// Opus packets that no decoder accepts: a code-3 packet of no frames, a code-1 packet whose two
// frames cannot be of equal size, a code-2 packet whose first frame runs past its end, and a
// code-3 packet of 48 frames of 60 ms.
const std::vector<std::vector<std::uint8_t>> kUndecodable{
    {0x03, 0x00}, {0x01, 0xAA, 0xBB, 0xCC}, {0x02, 0xFB, 0x01}, {0x1B, 0x30, 0x00}};

struct EncoderDelete {
  void operator()(OpusEncoder* encoder) const { opus_encoder_destroy(encoder); }
};

// A third member of the channel who joins and publishes through the server by hand, sending a
// packet every 20 ms: garbage until told to send an Opus tone of 880 Hz.
class RawPublisher {
 public:
  explicit RawPublisher(runtime::Runtime& runtime) : runtime_(runtime) {}
  RawPublisher(const RawPublisher&) = delete;
  RawPublisher& operator=(const RawPublisher&) = delete;

  // Joins the channel with the invite and publishes; the packets start once Janus has the
  // connection.
  void start(std::uint16_t server_port, const std::string& invite_token,
             const std::string& channel_id) {
    using devserver::testing::http_request;
    const std::string token = devserver::testing::login(server_port, identity_, "Шум");
    EXPECT_EQ(
        http_request(server_port, "POST", "/v1/invites/redeem", token, {{"token", invite_token}})
            .status,
        200u);
    const auto ticket =
        http_request(server_port, "POST", "/v2/voice/join", token, {{"channel_id", channel_id}});
    ASSERT_EQ(ticket.status, 200u) << ticket.body;
    auto built = voice::webrtc::testing::run_on(
        runtime_, voice::webrtc::build_webrtcbin_connection(
                      runtime_.handle(),
                      {.test_local_address = std::string(devserver::testing::kClientAddress)}));
    ASSERT_TRUE(built) << voice::describe_voice_error(built.error());
    connection_ = *built;
    auto track = connection_->add_local_audio_track();
    ASSERT_TRUE(track);
    const std::string offer = voice::webrtc::testing::run_on(
        runtime_,
        voice::webrtc::testing::negotiate_locally(*connection_, voice::webrtc::SdpType::offer));
    const auto answer =
        http_request(server_port, "POST",
                     "/v2/voice/" + ticket.body["ticket"].get<std::string>() + "/message", token,
                     {{"target", "publisher"},
                      {"body", {{"request", "joinandconfigure"}}},
                      {"jsep", {{"type", "offer"}, {"sdp", offer}}}});
    ASSERT_EQ(answer.body["jsep"]["type"], "answer") << answer.body;
    ASSERT_TRUE(voice::webrtc::testing::run_on(
        runtime_,
        connection_->set_remote_description(voice::webrtc::SdpType::answer,
                                            answer.body["jsep"]["sdp"].get<std::string>())));
    ASSERT_TRUE(voice::webrtc::testing::run_on(
        runtime_, voice::webrtc::testing::reach(connection_->connection_state(),
                                                voice::webrtc::ConnectionState::connected)));
    // Packets start only now: Janus ties them to the m-line by the SSRC the offer named.
    sender_ =
        std::jthread([this, track = *track](const std::stop_token& stop) { send(*track, stop); });
  }

  ~RawPublisher() {
    sender_ = {};
    if (connection_) voice::webrtc::testing::run_on(runtime_, close(connection_));
  }

  void send_tone() { tone_ = true; }

 private:
  static boost::asio::awaitable<bool> close(std::shared_ptr<voice::webrtc::PeerConnection> peer) {
    co_await peer->close();
    co_return true;
  }

  // Paced by the wall clock as a microphone is: Janus relays in real time.
  void send(voice::webrtc::LocalAudioTrack& track, const std::stop_token& stop) {
    int error = OPUS_OK;
    std::unique_ptr<OpusEncoder, EncoderDelete> encoder(
        opus_encoder_create(kOpusRate, 1, OPUS_APPLICATION_VOIP, &error));
    std::vector<float> frame(kFrameSamples);
    std::vector<std::uint8_t> packet(1500);
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t tick = 0; !stop.stop_requested(); ++tick) {
      if (!tone_) {
        static_cast<void>(track.write_sample(tick, kUndecodable[tick % kUndecodable.size()]));
      } else if (encoder) {
        for (int i = 0; i < kFrameSamples; ++i) {
          const double t = static_cast<double>(tick * kFrameSamples + i) / kOpusRate;
          const double swell = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * 3 * t);
          frame[static_cast<std::size_t>(i)] =
              static_cast<float>(0.3 * swell * std::sin(2 * std::numbers::pi * 880 * t));
        }
        const opus_int32 size =
            opus_encode_float(encoder.get(), frame.data(), kFrameSamples, packet.data(),
                              static_cast<opus_int32>(packet.size()));
        if (size > 0) {
          static_cast<void>(
              track.write_sample(tick, {packet.data(), static_cast<std::size_t>(size)}));
        }
      }
      std::this_thread::sleep_until(start +
                                    (tick + 1) * voice::webrtc::LocalAudioTrack::kSampleDuration);
    }
  }

  runtime::Runtime& runtime_;
  devserver::testing::Identity identity_;
  std::shared_ptr<voice::webrtc::PeerConnection> connection_;
  std::atomic<bool> tone_ = false;
  std::jthread sender_;
};

TEST_F(VoiceChangesTest, UndecodablePacketsFromAnotherPublisherLeaveTheRoomLive) {
  int error = OPUS_OK;
  std::unique_ptr<OpusDecoder, void (*)(OpusDecoder*)> decoder(
      opus_decoder_create(kOpusRate, 1, &error), opus_decoder_destroy);
  std::vector<float> decoded(5760);
  for (const auto& packet : kUndecodable) {
    EXPECT_LT(opus_decode_float(decoder.get(), packet.data(),
                                static_cast<opus_int32>(packet.size()), decoded.data(), 5760, 0),
              0)
        << "a garbage packet decodes";
  }

  const auto snapshot = alice_->ui().last_snapshot();
  ASSERT_TRUE(snapshot && snapshot->current_channel);
  RawPublisher noise(runtime_);
  ASSERT_NO_FATAL_FAILURE(
      noise.start(server_.port(), invite_token_, snapshot->current_channel->id));

  // Both subscribe to the new feed and decode garbage for a while.
  for (WorkerClient* client : {alice_.get(), bob_.get()}) {
    EXPECT_TRUE(client->ui().wait_for_snapshot(
        [](const WorkspaceSnapshot& shown) { return shown.voice_members.size() == 3; }));
  }
  for (int second = 0; second < 3; ++second) {
    ASSERT_TRUE(one_more_second(card_a_));
    EXPECT_TRUE(hears(card_a_, kToneB)) << "Алиса слышит " << card_a_.heard();
    EXPECT_TRUE(hears(card_b_, kToneA)) << "Боб слышит " << card_b_.heard();
  }

  // The same feed turned sound: both hear it, so the garbage went where the sound now goes.
  noise.send_tone();
  EXPECT_TRUE(within(
      10s, [&] { return level_at(card_a_, 880.0) > 0.01 && level_at(card_b_, 880.0) > 0.01; }))
      << level_at(card_a_, 880.0) << " " << level_at(card_b_, 880.0);
  EXPECT_TRUE(within(
      5s, [&] { return level_at(card_a_, kToneB) > 0.01 && level_at(card_b_, kToneA) > 0.01; }))
      << level_at(card_a_, kToneB) << " " << level_at(card_b_, kToneA);
  for (WorkerClient* client : {alice_.get(), bob_.get()}) {
    EXPECT_EQ(client->ui().count("voice_connected"), 1u);
    EXPECT_FALSE(client->ui().last_with_prefix("status: Голос: "))
        << *client->ui().last_with_prefix("status: Голос: ");
    EXPECT_TRUE(retries_after(client->ui(), 0).empty());
  }
}

}  // namespace
}  // namespace qm::client::network
