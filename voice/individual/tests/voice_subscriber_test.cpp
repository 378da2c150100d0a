/*
 * Tests the subscriber side of a voice room at three levels. First come the pure readers of the
 * media server's publisher and stream events. Next is the handling of one subscriber event, with
 * SDP offers at and beyond their limits. Last is the whole run_voice_subscriber worker running
 * against a scripted server. Events are written as nlohmann JSON and reparsed into
 * readers::JsonValue, so each reader sees what the wire would carry. The worker tests script
 * replies for each request kind and give the worker fake named connections that log closes into
 * one shared CloseLog. They then compare request kinds, message bodies, the participant watch and
 * the last queued event.
 */
#include "voice/individual/voice_subscriber.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "room_test_support.h"
#include "runtime/runtime.h"
#include "scripted_voice_server.h"
#include "voice/signaling/voice_http_client.h"

namespace qm::voice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::account;
using testing::kOwnFeed;
using testing::kPublisherHandle;
using testing::kSubscriberHandle;
using webrtc::ConnectionState;

// Dumps the event and parses it back; if parsing fails, a failure is recorded and a default
// JsonValue is returned, so the test goes on.
readers::JsonValue event_of(const json& event) {
  auto parsed = readers::parse_json(event.dump());
  EXPECT_TRUE(parsed);
  return parsed ? std::move(*parsed) : readers::JsonValue();
}

// Wraps a publishers array in plugindata.data; the sender defaults to the publisher handle, which
// is how the worker tells publisher events apart.
json publishers_event(const json& publishers, std::uint64_t sender = kPublisherHandle) {
  return {{"sender", sender}, {"plugindata", {{"data", {{"publishers", publishers}}}}}};
}

json publisher(std::uint64_t feed, const std::string& id) {
  return {{"id", feed}, {"metadata", {{"user_id", id}}}};
}

// Only feeds 1, 2 and 7 survive. A user id needs the qm_ prefix followed by exactly 64 characters;
// a 'g' among them fails, while uppercase 'F' passes. metadata.user_id wins over display when both
// are present, and display is used when it stands alone. The own feed and a negative id are
// dropped.
TEST(ReadPublishersEvent, TakesValidAccountsOfOtherFeedsUpToFifteen) {
  PublisherList list;
  read_publishers_event(
      event_of(publishers_event(json::array(
          {{{"id", 1}, {"display", account('a')}},  // display only
           {{"id", 2}, {"display", "x"}, {"metadata", {{"user_id", account('b')}}}},  // metadata
           publisher(3, "qm_" + std::string(63, 'c')),
           publisher(4, "qm_" + std::string(65, 'c')),
           publisher(5, "xx_" + std::string(64, 'c')),
           publisher(6, "qm_" + std::string(63, 'c') + "g"),
           publisher(7, "qm_" + std::string(64, 'F')),
           publisher(kOwnFeed, account('d')),
           {{"id", -8}, {"display", account('e')}}}))),
      kOwnFeed, list);
  EXPECT_EQ(list, (PublisherList{
                      {1, account('a')}, {2, account('b')}, {7, "qm_" + std::string(64, 'F')}}));

  PublisherList full;
  json many = json::array();
  // Sixteen feeds are offered; the list stops at kMaxPublishers, so feed 16 is left out.
  for (std::uint64_t feed = 1; feed <= 16; ++feed) many.push_back(publisher(feed, account('1')));
  read_publishers_event(event_of(publishers_event(many)), kOwnFeed, full);
  EXPECT_EQ(full.size(), kMaxPublishers);
  EXPECT_FALSE(full.contains(16));
  // Once the list is full, an unknown feed is dropped, while a known feed's account is still
  // overwritten.
  read_publishers_event(event_of(publishers_event(json::array(
                            {publisher(17, account('2')), publisher(3, account('3'))}))),
                        kOwnFeed, full);
  EXPECT_FALSE(full.contains(17)) << "a 16th new feed is ignored";
  EXPECT_EQ(full.at(3), account('3')) << "a known feed's entry is replaced";

  // Both "leaving" and "unpublished" remove a feed; either key alone is enough.
  read_publishers_event(
      event_of({{"plugindata", {{"data", {{"leaving", 3}, {"unpublished", 4}}}}}}), kOwnFeed, full);
  EXPECT_FALSE(full.contains(3));
  EXPECT_FALSE(full.contains(4));
}

// Only audio streams of listed feeds with a mid of at most 32 characters are mapped. An event with
// a streams array replaces the whole map, so "old" disappears; an event without one leaves the map
// alone.
TEST(ReadStreamsEvent, MapsAudioStreamsOfListedFeeds) {
  const PublisherList list{{1, account('a')}, {2, account('b')}};
  audio::ParticipantMap map{{"old", account('z')}};
  read_streams_event(event_of({{"sender", kSubscriberHandle}}), list, map);
  EXPECT_EQ(map.size(), 1U) << "no streams array: unchanged";

  read_streams_event(
      event_of({{"plugindata",
                 {{"data",
                   {{"streams",
                     {{{"type", "audio"}, {"mid", "0"}, {"feed_id", 1}},
                      {{"type", "video"}, {"mid", "1"}, {"feed_id", 2}},
                      {{"type", "audio"}, {"mid", "2"}, {"feed_id", 9}},
                      {{"type", "audio"}, {"mid", std::string(33, 'm')}, {"feed_id", 2}},
                      {{"type", "audio"}, {"mid", std::string(32, 'm')}, {"feed_id", 2}}}}}}}}}),
      list, map);
  EXPECT_EQ(map,
            (audio::ParticipantMap{{"0", account('a')}, {std::string(32, 'm'), account('b')}}));
}

// The subscriber side on a scripted server, with fake connections and a manual clock.
class VoiceSubscriberTest : public ::testing::Test {
 protected:
  // Points a real voice HTTP client at the scripted server's origin; value() throws if the client
  // cannot be made.
  RoomSignaling signaling() {
    auto client = make_voice_http_client(server_.origin(), {http::public_roots()}, clock_);
    return RoomSignaling{server_.origin(), "token",           testing::kTicket, client.value(),
                         kPublisherHandle, kSubscriberHandle, kOwnFeed};
  }

  std::shared_ptr<testing::NamedConnection> connection(const char* name) {
    return std::make_shared<testing::NamedConnection>(name, closes_);
  }

  // Moves the participants sender into the worker, so each test spawns the worker only once.
  runtime::JoinHandle<void> spawn(PublisherList publishers = {}) {
    return runtime_.spawn(run_voice_subscriber(
        VoiceSubscriberInputs{signaling(), subscriber_, subscriber_->connection_state(),
                              events_.sender, control_, stop_.sender, publisher_,
                              std::move(participants_.sender), std::move(publishers), &clock_}));
  }

  testing::ScriptedVoiceServer server_;
  runtime::ManualClock clock_;
  std::shared_ptr<testing::CloseLog> closes_ = std::make_shared<testing::CloseLog>();
  std::shared_ptr<testing::NamedConnection> publisher_ = connection("publisher");
  std::shared_ptr<testing::NamedConnection> subscriber_ = connection("subscriber");
  std::shared_ptr<audio::AudioControl> control_ =
      std::make_shared<audio::AudioControl>(false, false);
  audio::AudioStopChannel stop_ = audio::make_audio_stop_channel();
  runtime::Watch<audio::ParticipantMap> participants_ =
      runtime::make_watch(audio::ParticipantMap{});
  runtime::BoundedQueue<VoiceEvent> events_ =
      runtime::make_bounded_queue<VoiceEvent>(kVoiceEventQueue);
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
};

// Builds an SDP of exactly `bytes` bytes that holds `media_lines` m= lines. For example, 100 bytes
// with 1 line is 5 header bytes, 33 for the m= line and 4 for "a=x:", then 56 padding bytes and
// the final CRLF. `bytes` must leave room for the header, the lines and 2 more bytes.
std::string sdp_of(std::size_t bytes, std::size_t media_lines) {
  std::string sdp = "v=0\r\n";
  for (std::size_t i = 0; i < media_lines; ++i) sdp += "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n";
  sdp += "a=x:";
  sdp += std::string(bytes - sdp.size() - 2, 'p');
  return sdp + "\r\n";
}

// The offer comes from the subscriber handle and carries `streams` audio streams, all of feed 1,
// with mids "0" upward. sdp is any JSON, so a number can stand in for non-text SDP.
json offer_event(const json& sdp, std::size_t streams = 1) {
  json list = json::array();
  for (std::size_t i = 0; i < streams; ++i)
    list.push_back({{"type", "audio"}, {"mid", std::to_string(i)}, {"feed_id", 1}});
  return {{"sender", kSubscriberHandle},
          {"plugindata", {{"data", {{"streams", list}}}}},
          {"jsep", {{"type", "offer"}, {"sdp", sdp}}}};
}

struct OfferCase {
  const char* name;
  json event;
  const char* error;  // empty: answered
  // Whether the handler must have sent exactly one start message that carries an answer.
  bool answered = false;
};

// Lets gtest print the case name instead of dumping the JSON event.
void PrintTo(const OfferCase& offer, std::ostream* out) { *out << offer.name; }

class HandleSubscriberEvent : public VoiceSubscriberTest,
                              public ::testing::WithParamInterface<OfferCase> {};

TEST_P(HandleSubscriberEvent, AnswersOffersWithinTheLimits) {
  const auto& param = GetParam();
  const auto event = event_of(param.event);
  // The lambda's by-value parameters live in the coroutine frame, so nothing it awaits refers to a
  // temporary of this statement.
  auto handled = testing::finish(
      runtime_,
      [](RoomSignaling room, std::shared_ptr<webrtc::PeerConnection> subscriber,
         readers::JsonValue event,
         const runtime::Clock* clock) -> boost::asio::awaitable<VoiceResult<void>> {
        co_return co_await handle_subscriber_event(room, std::move(subscriber), event, *clock);
      }(signaling(), subscriber_, event, &clock_));
  // An empty error string means success is expected; any other string must equal the failure's
  // text exactly.
  if (*param.error) {
    ASSERT_FALSE(handled);
    EXPECT_EQ(handled.error().text(), param.error);
  } else {
    EXPECT_TRUE(handled) << describe_voice_error(handled.error());
  }
  const auto messages = server_.messages();
  ASSERT_EQ(messages.size(), param.answered ? 1U : 0U);
  if (param.answered) {
    EXPECT_EQ(messages[0].at("body"), (json{{"request", "start"}}));
    EXPECT_EQ(messages[0].at("jsep").at("type"), "answer");
    // The offer's SDP was applied unchanged as the fake connection's remote description.
    EXPECT_EQ(subscriber_->fake().remote_description(), param.event.at("jsep").at("sdp"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Offers, HandleSubscriberEvent,
    ::testing::Values(OfferCase{"LargestOffer", offer_event(sdp_of(65536, 32), 32), "", true},
                      OfferCase{"TooManyStreams", offer_event(sdp_of(100, 1), 33),
                                "Обновляем голосовое соединение после смены участников"},
                      OfferCase{"TooLarge", offer_event(sdp_of(65537, 1)),
                                "Голосовое соединение требует обновления"},
                      OfferCase{"TooManyMediaLines", offer_event(sdp_of(2000, 33)),
                                "Голосовое соединение требует обновления"},
                      OfferCase{"SdpNotText", offer_event(5), "Неверный SDP"},
                      OfferCase{"AnswerIgnored",
                                {{"sender", kSubscriberHandle},
                                 {"jsep", {{"type", "answer"}, {"sdp", "v=0"}}}},
                                ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The first events poll lists feed 11, the join is answered with an offer, and the next poll
// reports feed 11 leaving. The worker joins, starts with an answer, then polls again and sends an
// update that unsubscribes feed 11.
TEST_F(VoiceSubscriberTest, JoinsTheFirstPublisherAndUnsubscribesOneThatLeaves) {
  server_.then_events(json::array({publishers_event(json::array({publisher(11, account('a'))}))}));
  server_.then("join", testing::json_reply(offer_event("v=0\r\nm=audio 9 RTP 111\r\n")));
  server_.then_events(
      {{"sender", kPublisherHandle}, {"plugindata", {{"data", {{"leaving", 11}}}}}});
  auto task = spawn();
  // The worker keeps polling forever, so the test waits for six requests and then aborts it.
  server_.wait_for_requests(6);

  EXPECT_EQ(server_.request_kinds(),
            (std::vector<std::string>{"events", "subscriber join", "subscriber start", "events",
                                      "subscriber update", "events"}));
  const auto messages = server_.messages();
  EXPECT_EQ(messages[0].at("body"), (json{{"request", "join"}, {"streams", {{{"feed", 11}}}}}));
  EXPECT_EQ(messages[2].at("body"), (json{{"request", "update"},
                                          {"subscribe", json::array()},
                                          {"unsubscribe", {{{"feed", 11}}}}}));
  EXPECT_EQ(participants_.receiver.read(), audio::ParticipantMap{})
      << "the leaver's stream is gone";
  task.abort();
}

// A videoroom error 428 sent to the subscriber handle, carrying the given text as its error.
json no_such_feed(const json& feed_text) {
  return {{"janus", "event"},
          {"sender", kSubscriberHandle},
          {"plugindata",
           {{"data", {{"videoroom", "event"}, {"error_code", 428}, {"error", feed_text}}}}}};
}

// A feed that left after it was listed makes the media server refuse the whole subscription:
// it is asked for again without that feed, and only a refusal that names no feed of ours fails.
TEST_F(VoiceSubscriberTest, JoinsAgainWithoutAFeedThatLeftMeanwhile) {
  // The first join is refused with a text that names feed 12, and the second join is answered with
  // an offer.
  server_.then("join", testing::json_reply(no_such_feed("No such feed (12)")));
  server_.then("join", testing::json_reply(offer_event("v=0\r\nm=audio 9 RTP 111\r\n")));
  auto task = spawn({{11, account('a')}, {12, account('b')}, {13, account('c')}});
  server_.wait_for_requests(4);

  EXPECT_EQ(server_.request_kinds(), (std::vector<std::string>{"subscriber join", "subscriber join",
                                                               "subscriber start", "events"}));
  const auto messages = server_.messages();
  EXPECT_EQ(messages[0].at("body").at("streams"),
            (json{{{"feed", 11}}, {{"feed", 12}}, {{"feed", 13}}}));
  // The retry asks for the same feeds in the same order, with feed 12 left out.
  EXPECT_EQ(messages[1].at("body").at("streams"), (json{{{"feed", 11}}, {{"feed", 13}}}));
  EXPECT_FALSE(events_.receiver.try_receive()) << "the room goes on";
  task.abort();
}

// Only a refusal that names one of the feeds asked for is taken for a feed that left.
class RefusedSubscription : public VoiceSubscriberTest,
                            public ::testing::WithParamInterface<const char*> {};

// None of the texts names an asked-for feed in the exact form "(id)": 99 was not asked for, and
// the others are malformed. The worker therefore ends with a Failed event that carries the text
// and does not join again.
TEST_P(RefusedSubscription, EndsTheRoomWhenItNamesNoFeedOfOurs) {
  server_.then("join", testing::json_reply(no_such_feed(GetParam())));
  auto task = spawn({{11, account('a')}});
  ASSERT_TRUE(task.wait_for(20s));
  std::optional<VoiceEvent> last;
  while (auto event = events_.receiver.try_receive()) last = std::move(*event);
  EXPECT_EQ(testing::failed_text(last), GetParam());
  EXPECT_EQ(server_.request_kinds(), (std::vector<std::string>{"subscriber join"}));
}

INSTANTIATE_TEST_SUITE_P(NoSuchFeed, RefusedSubscription,
                         ::testing::Values("No such feed (99)", "No such feed (11",
                                           "No such feed ()", "No such feed (-11)",
                                           "No such feed (11 )"));

// The event comes from the publisher handle, so only its publisher list counts. A join for feed 11
// follows, but its streams map no participant, and its offer is never applied.
TEST_F(VoiceSubscriberTest, EventsOfOtherSendersOnlyUpdateThePublishers) {
  json streams = {{"sender", kPublisherHandle},
                  {"plugindata",
                   {{"data",
                     {{"publishers", {publisher(11, account('a'))}},
                      {"streams", {{{"type", "audio"}, {"mid", "0"}, {"feed_id", 11}}}}}}}},
                  {"jsep", {{"type", "offer"}, {"sdp", "v=0\r\n"}}}};
  server_.then_events(streams);
  auto task = spawn();
  server_.wait_for_requests(3);
  EXPECT_EQ(server_.request_kinds(),
            (std::vector<std::string>{"events", "subscriber join", "events"}));
  EXPECT_EQ(participants_.receiver.read(), audio::ParticipantMap{});
  EXPECT_FALSE(subscriber_->fake().remote_description());
  task.abort();
}

TEST_F(VoiceSubscriberTest, FailedConnectionEndsAfterTheNextReplyInOrder) {
  // The connection goes from disconnected to failed before the first events poll returns its empty
  // array.
  subscriber_->fake().set_state(ConnectionState::disconnected);
  server_.then_events(json::array());
  subscriber_->fake().set_state(ConnectionState::failed);
  // A full queue holds the Failed event until the worker takes one.
  for (std::size_t i = 0; i < kVoiceEventQueue; ++i) {
    ASSERT_TRUE(events_.sender.try_send(event::Level{}));
  }
  auto task = spawn();
  server_.wait_for_requests(1);
  while (!control_->muted()) std::this_thread::yield();
  EXPECT_TRUE(control_->sound_off());
  EXPECT_TRUE(closes_->closed().empty()) << "nothing is closed before Failed is queued";

  // Taking one event frees a slot. The worker queues Failed, closes publisher then subscriber, and
  // ends without another request.
  ASSERT_TRUE(events_.receiver.try_receive());
  ASSERT_TRUE(task.wait_for(20s));
  std::optional<VoiceEvent> last;
  while (auto event = events_.receiver.try_receive()) last = std::move(*event);
  EXPECT_EQ(testing::failed_text(last), "Приём голоса прерван");
  EXPECT_EQ(closes_->closed(), (std::vector<std::string>{"publisher", "subscriber"}));
  EXPECT_EQ(server_.request_kinds(), (std::vector<std::string>{"events"}));
}

}  // namespace
}  // namespace qm::voice
