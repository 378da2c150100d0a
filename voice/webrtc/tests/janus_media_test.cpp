// Opus through the reference server and a real Janus, on the wire: two publishing connections,
// one subscribing connection that renegotiates as publishers come and go. No audio engine: the
// tones are encoded and decoded here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "janus_fixture.h"
#include "runtime/clock.h"
#include "voice/signaling/room_signaling.h"
#include "voice/signaling/voice_http_client.h"
#include "voice/signaling/voice_request.h"
#include "voice/webrtc/testing/connection_steps.h"
#include "voice/webrtc/webrtcbin_connection.h"

namespace qm::voice::webrtc {
namespace {

using devserver::testing::Identity;
using devserver::testing::JanusProcess;
using devserver::testing::RunningServer;
using nlohmann::json;
using testing::finish;
using testing::negotiate_locally;
using testing::reach;
using testing::run_on;

constexpr int kSampleRate = 48000;
constexpr int kFrameSamples = 960;  // 20 ms
constexpr std::size_t kCheckedPackets = 50;

// --- Reading the relayed replies ---

const readers::JsonValue* member(const readers::JsonValue& value,
                                 std::initializer_list<std::string_view> path) {
  const readers::JsonValue* found = &value;
  for (std::string_view key : path) {
    found = found->find(key);
    if (found == nullptr) return nullptr;
  }
  return found;
}

std::string text_at(const readers::JsonValue& value, std::initializer_list<std::string_view> path) {
  const readers::JsonValue* found = member(value, path);
  const std::string* text = found ? found->get<std::string>() : nullptr;
  return text ? *text : std::string();
}

std::uint64_t number_at(const readers::JsonValue& value,
                        std::initializer_list<std::string_view> path) {
  const readers::JsonValue* found = member(value, path);
  if (found == nullptr) return 0;
  if (const auto* number = found->get<std::uint64_t>()) return *number;
  if (const auto* number = found->get<std::int64_t>()) return static_cast<std::uint64_t>(*number);
  return 0;
}

std::size_t count_media_lines(const std::string& sdp) {
  std::size_t count = 0;
  std::istringstream lines(sdp);
  for (std::string line; std::getline(lines, line);) count += line.starts_with("m=") ? 1 : 0;
  return count;
}

// --- The tones ---

// A tone whose loudness swings three times a second, as speech does: the encoder's DTX takes a
// steady tone for background noise after about 1.3 s and stops sending it.
float modulated_tone(double frequency, std::uint64_t sample) {
  const double t = static_cast<double>(sample) / kSampleRate;
  const double loudness = 0.5 + 0.3 * std::sin(2 * std::numbers::pi * 3 * t);
  return static_cast<float>(loudness * std::sin(2 * std::numbers::pi * frequency * t));
}

struct EncoderDelete {
  void operator()(OpusEncoder* encoder) const { opus_encoder_destroy(encoder); }
};
struct DecoderDelete {
  void operator()(OpusDecoder* decoder) const { opus_decoder_destroy(decoder); }
};

// The product's voice settings, DTX included.
std::unique_ptr<OpusEncoder, EncoderDelete> make_encoder() {
  int error = OPUS_OK;
  std::unique_ptr<OpusEncoder, EncoderDelete> encoder(
      opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_VOIP, &error));
  EXPECT_EQ(error, OPUS_OK);
  opus_encoder_ctl(encoder.get(), OPUS_SET_BITRATE(32000));
  opus_encoder_ctl(encoder.get(), OPUS_SET_COMPLEXITY(5));
  opus_encoder_ctl(encoder.get(), OPUS_SET_VBR(1));
  opus_encoder_ctl(encoder.get(), OPUS_SET_DTX(1));
  opus_encoder_ctl(encoder.get(), OPUS_SET_INBAND_FEC(1));
  opus_encoder_ctl(encoder.get(), OPUS_SET_PACKET_LOSS_PERC(5));
  return encoder;
}

// Writes one encoded 20 ms frame of the tone per tick until stopped. Janus relays in real time,
// so the frames are paced by the wall clock as a microphone's are; no check waits on it.
std::jthread feed_tone(std::shared_ptr<LocalAudioTrack> track, double frequency) {
  return std::jthread([track = std::move(track), frequency](const std::stop_token& stop) {
    auto encoder = make_encoder();
    std::vector<float> frame(kFrameSamples);
    std::vector<std::uint8_t> packet(1500);
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t tick = 0; !stop.stop_requested(); ++tick) {
      for (int i = 0; i < kFrameSamples; ++i) {
        frame[static_cast<std::size_t>(i)] = modulated_tone(frequency, tick * kFrameSamples + i);
      }
      const opus_int32 size =
          opus_encode_float(encoder.get(), frame.data(), kFrameSamples, packet.data(),
                            static_cast<opus_int32>(packet.size()));
      if (size > 0) {
        static_cast<void>(
            track->write_sample(tick, {packet.data(), static_cast<std::size_t>(size)}));
      }
      std::this_thread::sleep_until(start + (tick + 1) * LocalAudioTrack::kSampleDuration);
    }
  });
}

// The tone's frequency, from the rising zero crossings of the decoded packets, interpolated
// between samples. The first frames are left out while the decoder settles.
double decoded_frequency(const std::vector<RtpPacket>& packets) {
  int error = OPUS_OK;
  std::unique_ptr<OpusDecoder, DecoderDelete> decoder(opus_decoder_create(kSampleRate, 1, &error));
  EXPECT_EQ(error, OPUS_OK);
  std::vector<float> samples;
  std::vector<float> frame(kFrameSamples);
  for (const RtpPacket& packet : packets) {
    const int decoded = opus_decode_float(decoder.get(), packet.payload.data(),
                                          static_cast<opus_int32>(packet.payload.size()),
                                          frame.data(), kFrameSamples, 0);
    EXPECT_EQ(decoded, kFrameSamples);
    if (decoded > 0) samples.insert(samples.end(), frame.begin(), frame.begin() + decoded);
  }
  constexpr std::size_t kSettling = 5 * kFrameSamples;
  std::optional<double> first;
  double last = 0;
  int crossings = 0;
  for (std::size_t i = kSettling + 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      const double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
      if (!first) first = at;
      last = at;
      ++crossings;
    }
  }
  if (!first || crossings < 2) return 0;
  return (crossings - 1) * kSampleRate / (last - *first);
}

// Every packet follows the one before without a gap, one 20 ms frame later.
void expect_unbroken(const std::vector<RtpPacket>& packets) {
  ASSERT_EQ(packets.size(), kCheckedPackets);
  for (std::size_t i = 1; i < packets.size(); ++i) {
    EXPECT_EQ(
        static_cast<std::uint16_t>(packets[i].sequence_number - packets[i - 1].sequence_number), 1u)
        << "packet " << i;
    EXPECT_EQ(packets[i].timestamp - packets[i - 1].timestamp, 960u) << "packet " << i;
  }
}

// The next `count` packets of a track, after dropping what waited in its queue: the queue holds
// only 64 packets and drops newer ones while nobody reads it.
boost::asio::awaitable<std::vector<RtpPacket>> next_packets(
    runtime::QueueReceiver<RtpPacket>& packets, std::size_t count) {
  while (packets.try_receive()) {
  }
  std::vector<RtpPacket> received;
  while (received.size() < count) {
    auto packet = co_await packets.receive();
    if (!packet) break;
    received.push_back(std::move(*packet));
  }
  co_return received;
}

// --- The participants ---

struct Member {
  Identity identity;
  std::string token;
  RoomSignaling room;
  std::shared_ptr<PeerConnection> connection;
};

class JanusMediaTest : public ::testing::Test {
 protected:
  JanusMediaTest()
      : server_(relayed_to_janus()), http_(make_voice_http_client(origin(), {}, clock_).value()) {
    for (Member* member : {&listener_, &low_, &high_}) {
      member->token = server_.login(member->identity);
    }
    channel_ = server_.request("POST", "/v1/channels", listener_.token, {{"name", "Голос"}})
                   .body["id"]
                   .get<std::string>();
    const auto invite = server_.request("POST", "/v1/channels/" + channel_ + "/invites",
                                        listener_.token, {{"max_uses", 2}});
    const auto url = invite.body["url"].get<std::string>();
    for (Member* member : {&low_, &high_}) {
      EXPECT_EQ(server_
                    .request("POST", "/v1/invites/redeem", member->token,
                             {{"token", url.substr(url.rfind('/') + 1)}})
                    .status,
                200u);
    }
  }

  ~JanusMediaTest() override {
    for (Member* member : {&listener_, &low_, &high_}) {
      if (member->connection) run(close(member->connection));
    }
  }

  devserver::ServerOptions relayed_to_janus() const {
    devserver::ServerOptions options;
    options.voice =
        devserver::VoiceOptions{.janus_url = janus_.url(), .admin_key = janus_.admin_key()};
    return options;
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return run_on(runtime_, std::move(task));
  }

  static boost::asio::awaitable<bool> close(std::shared_ptr<PeerConnection> connection) {
    co_await connection->close();
    co_return true;
  }

  // A ticket through the voice client, and a connection gathering on the namespace's address.
  void join(Member& member) {
    auto ticket = run(post_voice_request({.client = http_,
                                          .method = http::Method::post,
                                          .url = origin() + "/v2/voice/join",
                                          .token = member.token,
                                          .body = json{{"channel_id", channel_}}}));
    ASSERT_TRUE(ticket) << describe_voice_error(ticket.error());
    member.room = RoomSignaling{origin(),
                                member.token,
                                text_at(*ticket, {"ticket"}),
                                http_,
                                number_at(*ticket, {"publisher_handle"}),
                                number_at(*ticket, {"subscriber_handle"}),
                                number_at(*ticket, {"feed_id"})};
    auto built = run(build_webrtcbin_connection(
        runtime_.handle(),
        {.test_local_address = std::string(devserver::testing::kClientAddress)}));
    ASSERT_TRUE(built) << describe_voice_error(built.error());
    member.connection = *built;
  }

  // Joins, publishes the tone and returns once Janus has the publisher's media up.
  std::jthread publish(Member& member, double frequency) {
    join(member);
    if (!member.connection) return {};
    auto track = member.connection->add_local_audio_track();
    EXPECT_TRUE(track);
    if (!track) return {};
    const std::string offer = run(negotiate_locally(*member.connection, SdpType::offer));
    auto answer =
        run(send_voice_message(member.room, "publisher", {{"request", "joinandconfigure"}},
                               json{{"type", "offer"}, {"sdp", offer}}));
    EXPECT_TRUE(answer) << describe_voice_error(answer.error());
    if (!answer) return {};
    EXPECT_EQ(text_at(*answer, {"jsep", "type"}), "answer");
    EXPECT_TRUE(run(member.connection->set_remote_description(SdpType::answer,
                                                              text_at(*answer, {"jsep", "sdp"}))));
    EXPECT_TRUE(run(reach(member.connection->connection_state(), ConnectionState::connected)));
    // The tone starts only now, so no packet passed before the offer: Janus ties the packets to
    // the m-line by the SSRC that the offer names.
    std::jthread feeder = feed_tone(*track, frequency);
    // Janus refuses a subscription to a feed whose media is not up yet (428).
    EXPECT_TRUE(run(media_up(member.room)));
    return feeder;
  }

  static boost::asio::awaitable<bool> media_up(RoomSignaling room) {
    for (;;) {
      auto events = co_await poll_voice_events(room);
      if (!events) co_return false;
      for (const readers::JsonValue* event : as_event_list(*events)) {
        if (text_at(*event, {"janus"}) == "webrtcup") co_return true;
      }
    }
  }

  // A subscription request; when Janus answers with an offer, the listener answers it on the
  // same connection. Gives the number of m-lines offered, 0 for no offer.
  std::size_t subscribe(const json& body) {
    auto reply = run(send_voice_message(listener_.room, "subscriber", body));
    EXPECT_TRUE(reply) << describe_voice_error(reply.error());
    if (!reply || text_at(*reply, {"jsep", "type"}) != "offer") return 0;
    const std::string offer = text_at(*reply, {"jsep", "sdp"});

    EXPECT_TRUE(run(listener_.connection->set_remote_description(SdpType::offer, offer)));
    const std::string answer = run(negotiate_locally(*listener_.connection, SdpType::answer));
    auto started = run(send_voice_message(listener_.room, "subscriber", {{"request", "start"}},
                                          json{{"type", "answer"}, {"sdp", answer}}));
    EXPECT_TRUE(started) << describe_voice_error(started.error());

    return count_media_lines(offer);
  }

  std::optional<RemoteTrack> next_track() { return run(tracks_.receiver.receive()); }

  JanusProcess janus_;
  RunningServer server_;
  runtime::SteadyClock clock_;
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
  std::shared_ptr<const http::Client> http_;
  std::string channel_;
  Member listener_;
  Member low_;
  Member high_;
  runtime::BoundedQueue<RemoteTrack> tracks_ = runtime::make_bounded_queue<RemoteTrack>(4);
};

TEST_F(JanusMediaTest, TonesArriveIntactThroughSubscribeRenegotiationAndUnsubscribe) {
  std::jthread low_tone = publish(low_, 440);
  ASSERT_NO_FATAL_FAILURE(join(listener_));
  listener_.connection->set_remote_track_handler(
      [sender = tracks_.sender](RemoteTrack track) { (void)sender.try_send(std::move(track)); });

  EXPECT_EQ(subscribe({{"request", "join"}, {"streams", {{{"feed", low_.room.feed_id}}}}}), 1u);
  ASSERT_TRUE(run(reach(listener_.connection->connection_state(), ConnectionState::connected)));
  std::optional<RemoteTrack> low_track = next_track();
  ASSERT_TRUE(low_track && low_track->mid);
  {
    SCOPED_TRACE("one publisher");
    const auto packets = run(next_packets(low_track->packets, kCheckedPackets));
    expect_unbroken(packets);
    EXPECT_NEAR(decoded_frequency(packets), 440, 5);
  }

  // A second publisher: the update brings a two-m-line offer, answered on the same connection.
  std::jthread high_tone = publish(high_, 660);
  EXPECT_EQ(subscribe({{"request", "update"},
                       {"subscribe", {{{"feed", high_.room.feed_id}}}},
                       {"unsubscribe", json::array()}}),
            2u);
  std::optional<RemoteTrack> high_track = next_track();
  ASSERT_TRUE(high_track && high_track->mid);
  EXPECT_NE(high_track->mid, low_track->mid);
  {
    SCOPED_TRACE("two publishers");
    auto high_packets = runtime_.spawn(next_packets(high_track->packets, kCheckedPackets));
    const auto low_packets = run(next_packets(low_track->packets, kCheckedPackets));
    const auto high_received = finish(std::move(high_packets));
    expect_unbroken(low_packets);
    expect_unbroken(high_received);
    EXPECT_NEAR(decoded_frequency(low_packets), 440, 5);
    EXPECT_NEAR(decoded_frequency(high_received), 660, 5);
  }

  subscribe({{"request", "update"},
             {"subscribe", json::array()},
             {"unsubscribe", {{{"feed", high_.room.feed_id}}}}});
  // What was on its way before the unsubscribe lands while the first tone goes on; from then
  // on, the unsubscribed mid stays silent for as long as the first tone plays.
  run(next_packets(low_track->packets, 10));
  while (high_track->packets.try_receive()) {
  }
  EXPECT_THAT(run(next_packets(low_track->packets, kCheckedPackets)),
              ::testing::SizeIs(kCheckedPackets));
  EXPECT_FALSE(high_track->packets.try_receive()) << "the unsubscribed feed still sends";
}

}  // namespace
}  // namespace qm::voice::webrtc
