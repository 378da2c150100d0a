/*
 * Tests of the webrtcbin-backed PeerConnection, with every connection built on a real runtime and
 * gathering on one loopback test address. The helpers break SDP text into lines, prefixed values,
 * words and separator sets, so offers and answers are checked by their content rather than their
 * exact text. The cases cover the publisher offer's codec and candidates, an answer with no remote
 * offer, gathering that is already complete, a certificate shared between connections, packets
 * sent between two connections in one process, an m-line going inactive and back, and repeated
 * close. Each test closes its connections at the end through the fixture, which runs the close as
 * a runtime task.
 */
#include "voice/webrtc/webrtcbin_connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "voice/webrtc/testing/connection_steps.h"

namespace qm::voice::webrtc {
namespace {

using ::testing::_;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsSubsetOf;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

// The candidate check expects this address inside spaces, as the address field of each candidate
// line.
constexpr const char* kTestAddress = "127.0.0.2";

// Splits on '\n' and drops a trailing '\r', so CRLF and LF text give the same lines; empty lines
// are kept.
std::vector<std::string> sdp_lines(const std::string& sdp) {
  std::vector<std::string> lines;
  std::istringstream stream(sdp);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The names of this process's threads.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  // Each entry under /proc/self/task is one thread, and its comm file holds the name; a comm file
  // that gives no line is skipped.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    if (std::string name; std::getline(comm, name)) names.push_back(name);
  }
  return names;
}

// The prefix is cut from each matching line: "a=rtpmap:111 OPUS/48000/2" with prefix "a=rtpmap:"
// gives "111 OPUS/48000/2", and prefix "a=" turns "a=sendonly" into "sendonly".
std::vector<std::string> lines_starting(const std::string& sdp, const std::string& prefix) {
  std::vector<std::string> found;
  for (auto& line : sdp_lines(sdp)) {
    if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

// Splits on any whitespace, so "9 UDP/TLS/RTP/SAVPF 111" gives three words.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) found.push_back(word);
  return found;
}

// A set drops order and duplicates, so "a;b;a" gives {a, b}; a trailing separator adds no empty
// part, because getline stops at the end of the stream.
std::set<std::string> split(const std::string& text, char separator) {
  std::set<std::string> parts;
  std::istringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.insert(part);
  return parts;
}

// A real runtime for webrtcbin's callbacks; each step runs as a runtime task and the test
// thread waits for its result.
class WebRtcBinTest : public ::testing::Test {
 protected:
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    // Blocks the test thread until the task has finished on the runtime, then returns its value.
    return testing::run_on(runtime_, std::move(task));
  }

  std::shared_ptr<PeerConnection> build() {
    auto built =
        run(build_webrtcbin_connection(runtime_.handle(), {.test_local_address = kTestAddress}));
    EXPECT_TRUE(built) << describe_voice_error(built.error());
    return *built;
  }

  std::string negotiate(PeerConnection& connection, SdpType type) {
    return run(testing::negotiate_locally(connection, type));
  }

  void close(PeerConnection& connection) {
    // The coroutine wraps close so that it yields a bool, which gives run a value to wait for.
    run([](PeerConnection& connection) -> boost::asio::awaitable<bool> {
      co_await connection.close();
      co_return true;
    }(connection));
  }

  runtime::Runtime runtime_ = runtime::Runtime::create().value();
};

TEST_F(WebRtcBinTest, PublisherOfferCarriesOpusOnlyWithHostCandidatesOfTheTestAddress) {
  auto publisher = build();
  ASSERT_TRUE(publisher->add_local_audio_track());

  const auto offer = negotiate(*publisher, SdpType::offer);

  EXPECT_THAT(lines_starting(offer, "m="), ::testing::ElementsAre(StartsWith("audio ")));
  // Port, protocol, then the payload types.
  const auto media = words(lines_starting(offer, "m=audio ").at(0));
  EXPECT_THAT(media, ::testing::ElementsAre(_, "UDP/TLS/RTP/SAVPF", "111"));
  EXPECT_THAT(lines_starting(offer, "a=rtpmap:"), ::testing::ElementsAre("111 OPUS/48000/2"));
  // webrtcbin reorders the parameters and adds the capture rate: compare as sets.
  const auto fmtp = lines_starting(offer, "a=fmtp:111 ");
  ASSERT_THAT(fmtp, SizeIs(1));
  // The fmtp parameters are separated by ';', and webrtcbin's order is not relied on.
  const auto parameters = split(fmtp[0], ';');
  // The superset check and the subset check together require the four parameters and allow
  // sprop-maxcapturerate=48000 as the only extra one.
  EXPECT_THAT(parameters,
              IsSupersetOf({"minptime=10", "useinbandfec=1", "stereo=0", "sprop-stereo=0"}));
  EXPECT_THAT(parameters, IsSubsetOf({"minptime=10", "useinbandfec=1", "stereo=0", "sprop-stereo=0",
                                      "sprop-maxcapturerate=48000"}));
  EXPECT_THAT(lines_starting(offer, "a=rtcp-fb:"), Contains("111 transport-cc"));
  EXPECT_THAT(lines_starting(offer, "a=extmap:"),
              Contains(HasSubstr(
                  "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01")));
  EXPECT_THAT(lines_starting(offer, "a="), Contains("sendonly"));
  // Named before any packet was written: a media server drops packets it cannot tie to an m-line.
  EXPECT_THAT(lines_starting(offer, "a=ssrc:"), Contains(HasSubstr(" cname:")));

  const auto candidates = lines_starting(offer, "a=candidate:");
  EXPECT_THAT(candidates, Not(::testing::IsEmpty()));
  // Each candidate has to be UDP, on the test address and of type host.
  EXPECT_THAT(candidates,
              Each(AllOf(HasSubstr(" UDP "), HasSubstr(std::string(" ") + kTestAddress + " "),
                         HasSubstr(" typ host"))));
  close(*publisher);
}

TEST_F(WebRtcBinTest, AnswerWithoutARemoteOfferFailsAndAppliesNothing) {
  auto subscriber = build();

  auto answer = run(subscriber->create_answer());

  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind(), VoiceError::Kind::web_rtc);
  EXPECT_THAT(describe_voice_error(answer.error()), StartsWith("WebRTC: "));
  EXPECT_EQ(subscriber->local_description(), std::nullopt);
  close(*subscriber);
}

TEST_F(WebRtcBinTest, GatheringAlreadyCompleteIsSignalledAtOnce) {
  auto publisher = build();
  ASSERT_TRUE(publisher->add_local_audio_track());
  negotiate(*publisher, SdpType::offer);

  auto again = publisher->gathering_complete();

  // The first negotiate has already finished gathering, so poll returns the event without waiting.
  EXPECT_TRUE(again.receive_event().poll().has_value());
  close(*publisher);
}

// GStreamer makes one DTLS certificate per process and every webrtcbin uses it: the two
// connections of an attempt cannot have different ones.
TEST_F(WebRtcBinTest, ConnectionsOfOneProcessShareTheirCertificate) {
  auto first = build();
  auto second = build();
  ASSERT_TRUE(first->add_local_audio_track());
  ASSERT_TRUE(second->add_local_audio_track());

  const auto first_fingerprints =
      lines_starting(negotiate(*first, SdpType::offer), "a=fingerprint:");
  const auto second_fingerprints =
      lines_starting(negotiate(*second, SdpType::offer), "a=fingerprint:");

  ASSERT_THAT(first_fingerprints, SizeIs(1));
  EXPECT_EQ(first_fingerprints, second_fingerprints);
  close(*first);
  close(*second);
}

boost::asio::awaitable<std::vector<RtpPacket>> receive_packets(
    runtime::QueueReceiver<RemoteTrack>& tracks, std::optional<RemoteTrack>& track,
    std::size_t count) {
  // The track is stored in the caller's optional so that its packet queue can still be read after
  // this returns; if the track queue closes, the track is empty and no packets come back.
  track = co_await tracks.receive();
  std::vector<RtpPacket> packets;
  while (track && packets.size() < count) {
    auto packet = co_await track->packets.receive();
    if (!packet) break;
    packets.push_back(std::move(*packet));
  }
  co_return packets;
}

// Both ends in this process, over the test address: the subscriber answers the publisher's
// offer, both connect, and what the publisher's track writes arrives as RTP packets.
TEST_F(WebRtcBinTest, AnsweringConnectionReceivesThePublishedPackets) {
  auto publisher = build();
  auto subscriber = build();
  auto track = publisher->add_local_audio_track();
  ASSERT_TRUE(track);
  auto tracks = runtime::make_bounded_queue<RemoteTrack>(4);
  subscriber->set_remote_track_handler(
      [sender = tracks.sender](RemoteTrack track) { (void)sender.try_send(std::move(track)); });

  const auto offer = negotiate(*publisher, SdpType::offer);
  ASSERT_TRUE(run(subscriber->set_remote_description(SdpType::offer, offer)));
  const auto answer = negotiate(*subscriber, SdpType::answer);
  ASSERT_TRUE(run(publisher->set_remote_description(SdpType::answer, answer)));

  EXPECT_THAT(lines_starting(answer, "a="), Contains("recvonly"));
  EXPECT_THAT(lines_starting(answer, "a=rtpmap:"), ::testing::ElementsAre("111 OPUS/48000/2"));
  ASSERT_TRUE(run(testing::reach(publisher->connection_state(), ConnectionState::connected)));
  ASSERT_TRUE(run(testing::reach(subscriber->connection_state(), ConnectionState::connected)));

  // Five samples are written back to back without pacing, and each payload ends with its tick so
  // the arrival order can be checked.
  constexpr std::size_t kPackets = 5;
  const auto written = std::chrono::steady_clock::now();
  for (std::uint64_t tick = 0; tick < kPackets; ++tick) {
    const std::vector<std::uint8_t> packet{0xF8, 0xFF, static_cast<std::uint8_t>(tick)};
    // The tick given here is what spaces the RTP timestamps 960 apart.
    ASSERT_TRUE((*track)->write_sample(tick, packet));
  }
  std::optional<RemoteTrack> received_track;
  const auto packets = run(receive_packets(tracks.receiver, received_track, kPackets));

  ASSERT_TRUE(received_track);
  EXPECT_EQ(received_track->kind, "audio");
  EXPECT_EQ(received_track->mime_type, "audio/OPUS");
  EXPECT_THAT(lines_starting(offer, "a=mid:"), ::testing::ElementsAre(received_track->mid));
  ASSERT_THAT(packets, SizeIs(kPackets));
  for (std::size_t i = 0; i < kPackets; ++i) {
    EXPECT_EQ(packets[i].payload,
              (std::vector<std::uint8_t>{0xF8, 0xFF, static_cast<std::uint8_t>(i)}));
    // Casting the difference to 16 bits survives sequence wraparound: a first number of 65535 and
    // a next one of 0 still give 1.
    EXPECT_EQ(static_cast<std::uint16_t>(packets[i].sequence_number - packets[0].sequence_number),
              i);
    // One 20 ms tick is 960 samples of Opus's 48 kHz clock.
    EXPECT_EQ(packets[i].timestamp - packets[0].timestamp, i * 960);
    // The arrival time is taken when the packet arrives, so it lies between the first write and
    // now.
    EXPECT_GE(packets[i].arrival, written) << "stamped as it came";
    EXPECT_LE(packets[i].arrival, std::chrono::steady_clock::now());
  }
  // The room's jitter buffer does the waiting: none of GStreamer's own adds a thread.
  EXPECT_THAT(thread_names(), Not(Contains(StartsWith("rtpjitterbuffer"))));

  close(*subscriber);
  // The track's packets end with its connection.
  EXPECT_FALSE(run(received_track->packets.receive()));
  close(*publisher);
}

// A media server offers an m-line inactive when its sender leaves, and later reuses it for the
// next sender: the answering connection follows both changes on one connection.
TEST_F(WebRtcBinTest, AnsweringConnectionTakesAnMLineToInactiveAndBack) {
  auto publisher = build();
  auto subscriber = build();
  ASSERT_TRUE(publisher->add_local_audio_track());
  const auto offer = negotiate(*publisher, SdpType::offer);
  // Exactly one sendonly line is required, so the single replace below switches the whole offer to
  // inactive.
  const auto sending = lines_starting(offer, "a=sendonly");
  ASSERT_THAT(sending, SizeIs(1));
  std::string inactive = offer;
  inactive.replace(inactive.find("a=sendonly"), std::string_view("a=sendonly").size(),
                   "a=inactive");

  // Step holds a reference to an offer string, which is valid because offer and inactive outlive
  // the loop.
  struct Step {
    const char* what;
    const std::string& offer;
    const char* answered;
  };
  // The same subscriber applies three offers in order, and its answer should follow the direction
  // each time: recvonly, then inactive, then recvonly again.
  for (const Step& step :
       {Step{"first offer", offer, "recvonly"}, Step{"sender gone", inactive, "inactive"},
        Step{"next sender", offer, "recvonly"}}) {
    SCOPED_TRACE(step.what);
    auto applied = run(subscriber->set_remote_description(SdpType::offer, step.offer));
    ASSERT_TRUE(applied) << describe_voice_error(applied.error());
    auto answer = run(subscriber->create_answer());
    ASSERT_TRUE(answer) << describe_voice_error(answer.error());
    auto set = run(subscriber->set_local_description(SdpType::answer, *answer));
    ASSERT_TRUE(set) << describe_voice_error(set.error());
    // Both the answer that was created and the stored local description must show the expected
    // direction.
    const auto answered = subscriber->local_description();
    ASSERT_TRUE(answered);
    EXPECT_THAT(lines_starting(*answer, "a="), Contains(step.answered));
    EXPECT_THAT(lines_starting(*answered, "a="), Contains(step.answered));
  }
  close(*subscriber);
  close(*publisher);
}

TEST_F(WebRtcBinTest, CloseEndsTheStateWatchAndCanBeRepeated) {
  auto connection = build();
  auto state = connection->connection_state();
  // The watch is taken before close so that its closing can be seen afterwards.
  EXPECT_EQ(state.read(), ConnectionState::new_);

  close(*connection);
  // A second close on a closed connection still returns; run waits for it the same way.
  close(*connection);

  EXPECT_TRUE(state.is_closed());
  EXPECT_EQ(state.read(), ConnectionState::closed);
  // A watch taken after close is closed from the start.
  EXPECT_TRUE(connection->connection_state().is_closed());
}

}  // namespace
}  // namespace qm::voice::webrtc
