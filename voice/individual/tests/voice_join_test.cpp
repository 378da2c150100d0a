/*
 * Tests the individual-voice join against a scripted server: how `request_voice_ticket` reads and
 * checks the join reply, how refusals become `VoiceError` values, the publish exchange with its
 * answer and connected waits and their time limits, the muted join, and what aborting the connect
 * task posts and closes at each stage. `JoinTest` supplies `server_`, `runtime_`, `clock_`,
 * `events_`, `closes_` and the knobs `publisher_on_answer_`, `drop_publisher_watch_` and `muted_`,
 * which a test sets before calling `join()` or spawning a task. A test queues replies with
 * `server_.then` only for the endpoints whose answer must differ from the server's default.
 */
#include "voice/individual/voice_join.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "join_fixture.h"

namespace qm::voice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::account;
using testing::JoinTest;
using testing::json_reply;
using testing::kPublisherHandle;
using testing::kSubscriberHandle;
using testing::kTicket;
using webrtc::ConnectionState;

// Expected when the reply cannot be read as a ticket at all: wrong array length, a missing,
// negative, fractional or non-text member, or a repeated key. `kBadTicket` is expected instead
// when the reply reads but a value fails its check.
constexpr const char* kUnreadable =
    "Сервер не поддерживает индивидуальный голос. Обновите сервер и приложение.";
constexpr const char* kBadTicket = "Неверный голосовой билет";

// Builds a well-formed object ticket with room 1, handles 2 and 3 and feed 4, then overwrites one
// member. A JSON null removes it instead: `ticket_with("publisher_handle", nullptr)` drops the
// handle, which is the "Missing" case.
json ticket_with(const char* key, const json& value) {
  json ticket = {{"ticket", kTicket},
                 {"room_id", 1},
                 {"publisher_handle", 2},
                 {"subscriber_handle", 3},
                 {"feed_id", 4}};
  if (value.is_null()) {
    ticket.erase(key);
  } else {
    ticket[key] = value;
  }
  return ticket;
}

struct TicketCase {
  const char* name;
  std::string body;
  const char* error;  // empty: accepted
};

// Lets gtest name a failing case by its name rather than dumping the struct's bytes.
void PrintTo(const TicketCase& ticket, std::ostream* out) { *out << ticket.name; }

class RequestVoiceTicket : public JoinTest, public ::testing::WithParamInterface<TicketCase> {};

// The queued body replaces the default ticket. Every accepted case puts 2, 3 and 4 in the
// publisher, subscriber and feed slots. The array form is positional: [ticket, 1, 2, 3, 4] reads
// as ticket, room, publisher, subscriber, feed.
TEST_P(RequestVoiceTicket, ReadsAndChecksTheTicket) {
  server_.then("join", {200, GetParam().body});
  auto signaling = testing::finish(runtime_, request_voice_ticket(settings()));
  // `!*error` is true only for the empty string, whose first character is the terminator.
  if (!*GetParam().error) {
    ASSERT_TRUE(signaling) << describe_voice_error(signaling.error());
    EXPECT_EQ(signaling->publisher_handle, 2U);
    EXPECT_EQ(signaling->subscriber_handle, 3U);
    EXPECT_EQ(signaling->feed_id, 4U);
    return;
  }
  ASSERT_FALSE(signaling);
  EXPECT_EQ(signaling.error().kind(), VoiceError::Kind::server);
  EXPECT_EQ(signaling.error().text(), GetParam().error);
}

// UpperCase shows the hex check takes either case, and ExtraMembers shows unknown members are
// ignored. A value of 0 is a bad ticket, while -4 or 5.0 cannot be read as an unsigned integer, so
// those are unreadable. A duplicated "ticket" key is refused even though both copies agree.
INSTANTIATE_TEST_SUITE_P(
    Tickets, RequestVoiceTicket,
    ::testing::Values(
        TicketCase{"Valid", ticket_with("feed_id", 4).dump(), ""},
        TicketCase{"UpperCase", ticket_with("ticket", std::string(64, 'F')).dump(), ""},
        TicketCase{"ExtraMembers",
                   R"({"x":[1],"ticket":")" + std::string(kTicket) +
                       R"(","room_id":1,"publisher_handle":2,)"
                       R"("subscriber_handle":3,"feed_id":4,"y":-1.5})",
                   ""},
        TicketCase{"ArrayOfFive", json::array({kTicket, 1, 2, 3, 4}).dump(), ""},
        TicketCase{"ArrayOfFour", json::array({kTicket, 1, 2, 3}).dump(), kUnreadable},
        TicketCase{"ArrayOfSix", json::array({kTicket, 1, 2, 3, 4, 5}).dump(), kUnreadable},
        TicketCase{"Short", ticket_with("ticket", std::string(63, 'a')).dump(), kBadTicket},
        TicketCase{"Long", ticket_with("ticket", std::string(65, 'a')).dump(), kBadTicket},
        TicketCase{"NotHex", ticket_with("ticket", std::string(63, 'a') + "g").dump(), kBadTicket},
        TicketCase{"RoomZero", ticket_with("room_id", 0).dump(), kBadTicket},
        TicketCase{"PublisherZero", ticket_with("publisher_handle", 0).dump(), kBadTicket},
        TicketCase{"SubscriberZero", ticket_with("subscriber_handle", 0).dump(), kBadTicket},
        TicketCase{"FeedZero", ticket_with("feed_id", 0).dump(), kBadTicket},
        TicketCase{"Missing", ticket_with("publisher_handle", nullptr).dump(), kUnreadable},
        TicketCase{"Negative", ticket_with("feed_id", -4).dump(), kUnreadable},
        TicketCase{"Fractional",
                   R"({"ticket":")" + std::string(kTicket) +
                       R"(","room_id":1,"publisher_handle":2,)"
                       R"("subscriber_handle":3,"feed_id":5.0})",
                   kUnreadable},
        TicketCase{"TicketTwice",
                   R"({"ticket":")" + std::string(kTicket) + R"(","ticket":")" +
                       std::string(kTicket) +
                       R"(","room_id":1,"publisher_handle":2,)"
                       R"("subscriber_handle":3,"feed_id":4})",
                   kUnreadable},
        TicketCase{"TicketNotText", ticket_with("ticket", 5).dump(), kUnreadable}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  http::testing::TestReply reply;
  VoiceError error;
};

void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << refusal.name; }

class JoinRefusal : public JoinTest, public ::testing::WithParamInterface<RefusalCase> {};

// The whole `VoiceError` is compared, so kind and text must both match.
TEST_P(JoinRefusal, EndsTheJoinWithTheServersOutcome) {
  server_.then("join", GetParam().reply);
  auto signaling = testing::finish(runtime_, request_voice_ticket(settings()));
  ASSERT_FALSE(signaling);
  EXPECT_EQ(signaling.error(), GetParam().error) << describe_voice_error(signaling.error());
}

// Status 426 with the case-sensitive marker anywhere in the error text means
// old_version_participants, and so does the marker in a media-server error reason inside a 200
// reply. Status 403 is access_denied whatever it says. Without the marker, a 426 falls back to a
// server error whose text is "HTTP 426: " followed by the reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, JoinRefusal,
    ::testing::Values(
        RefusalCase{"Upgrade", json_reply({{"error", "client UPGRADE_REQUIRED"}}, 426),
                    VoiceError::old_version_participants()},
        // The marker counts wherever it stands, also past what the status line shows.
        RefusalCase{"UpgradeFarIntoTheReason",
                    json_reply({{"error", std::string(300, 'x') + "UPGRADE_REQUIRED"}}, 426),
                    VoiceError::old_version_participants()},
        RefusalCase{
            "UpgradeInAMediaServerReason",
            json_reply({{"janus", "error"},
                        {"error", {{"reason", std::string(256, 'x') + "UPGRADE_REQUIRED"}}}}),
            VoiceError::old_version_participants()},
        RefusalCase{"DeniedWhateverItSays", json_reply({{"error", "UPGRADE_REQUIRED"}}, 403),
                    VoiceError::access_denied()},
        RefusalCase{"LowerCaseMarker", json_reply({{"error", "upgrade_required"}}, 426),
                    VoiceError::server("HTTP 426: upgrade_required")},
        // A failure inside a nested array is the media server's refusal too.
        RefusalCase{"NestedFailure",
                    {200, R"([[{"janus":"timeout","reason":"Комната закрыта"}]])"},
                    VoiceError::server("Комната закрыта")}),
    [](const auto& info) { return std::string(info.param.name); });

// Both trailing slashes are trimmed, so `base_url` equals the bare origin. The join posts to
// /v2/voice/join with only the channel id in its body.
TEST_F(JoinTest, TrailingSlashesLeaveTheBaseUrl) {
  auto signaling =
      testing::finish(runtime_, request_voice_ticket(settings(server_.origin() + "//")));
  ASSERT_TRUE(signaling);
  EXPECT_EQ(signaling->base_url, server_.origin());
  EXPECT_EQ(server_.requests().at(0).target, "/v2/voice/join");
  EXPECT_EQ(json::parse(server_.requests().at(0).body), (json{{"channel_id", "channel-1"}}));
}

// By default the joinandconfigure reply already carries the publisher's answer, so the publish
// message directly follows the join with no events poll between them. Leaving closes the
// publisher, then the subscriber, and posts exactly one close.
TEST_F(JoinTest, JoinsWithTheAnswerOfTheReplyAndHandsTheRoomOver) {
  auto room = join();
  ASSERT_TRUE(room) << describe_voice_error(room.error());
  auto kinds = server_.request_kinds();
  ASSERT_GE(kinds.size(), 2U);
  EXPECT_EQ(std::vector(kinds.begin(), kinds.begin() + 2),
            (std::vector<std::string>{"join", "publisher joinandconfigure"}))
      << "an answer in the reply needs no events request";
  const auto publish = server_.messages().at(0);
  EXPECT_EQ(publish.at("body"), (json{{"request", "joinandconfigure"}}));
  EXPECT_EQ(publish.at("jsep").at("type"), "offer");
  // The offer must already contain gathered candidates when it is sent.
  EXPECT_NE(publish.at("jsep").at("sdp").get<std::string>().find("a=candidate"), std::string::npos);
  const auto publisher = connections().at(0);
  EXPECT_EQ(publisher->fake().remote_description(), "v=0\r\nanswer\r\n");
  auto event = testing::next_event(runtime_, events_.receiver);
  ASSERT_TRUE(event);
  EXPECT_TRUE(std::holds_alternative<event::Connected>(*event));

  auto left = testing::finish(runtime_, leave_voice(std::move(*room)));
  EXPECT_TRUE(left) << describe_voice_error(left.error());
  EXPECT_EQ(closes_->closed(), (std::vector<std::string>{"publisher", "subscriber"}));
  const auto kinds_after = server_.request_kinds();
  EXPECT_EQ(std::ranges::count(kinds_after, "close"), 1);
}

// Builds a media-server event carrying an answer from `sender`. `sdp` is JSON, so a test can pass
// a non-string value.
json answer_event(std::uint64_t sender, const json& sdp) {
  return {{"janus", "event"}, {"sender", sender}, {"jsep", {{"type", "answer"}, {"sdp", sdp}}}};
}

// The ack means the answer must come through events. The first poll holds only the subscriber's
// answer, which is ignored. The second holds two publisher answers around a publishers list naming
// feed 9, and the later answer is the one applied.
TEST_F(JoinTest, AnswerWaitTakesTheLaterAnswerOfThePublisherOnly) {
  server_.then("joinandconfigure", json_reply({{"janus", "ack"}}));
  server_.then_events(json::array({answer_event(kSubscriberHandle, "v=0\r\nsubscriber\r\n")}));
  server_.then_events(json::array(
      {answer_event(kPublisherHandle, "v=0\r\nfirst\r\n"),
       {{"sender", kPublisherHandle},
        {"plugindata",
         {{"data", {{"publishers", json::array({{{"id", 9}, {"display", account('a')}}})}}}}}},
       answer_event(kPublisherHandle, "v=0\r\nsecond\r\n")}));
  auto room = join();
  ASSERT_TRUE(room) << describe_voice_error(room.error());
  EXPECT_EQ(connections().at(0)->fake().remote_description(), "v=0\r\nsecond\r\n");
  // The subscriber task starts with the publisher the join saw.
  server_.wait_for_requests(5);
  EXPECT_EQ(server_.request_kinds().at(4), "subscriber join");
}

// An sdp that is a number, not text, fails the join with the invalid-SDP text. The room is still
// given back: both connections close and the close is posted.
TEST_F(JoinTest, AnAnswerWithoutTextFailsAndTheCloseTaskGivesTheRoomBack) {
  server_.then("joinandconfigure", json_reply(answer_event(kPublisherHandle, 5)));
  auto room = join();
  ASSERT_FALSE(room);
  EXPECT_EQ(room.error().text(), "Неверный SDP");
  server_.wait_for("close");
  EXPECT_EQ(closes_->closed(), (std::vector<std::string>{"publisher", "subscriber"}));
}

// `states` is the sequence the fake publisher connection reports once it gets the answer.
// `drop_watch` closes its state watch instead of leaving it open.
struct ConnectCase {
  const char* name;
  std::vector<ConnectionState> states;
  bool drop_watch;
  const char* error;  // empty: joined
};

void PrintTo(const ConnectCase& connect, std::ostream* out) { *out << connect.name; }

class ConnectedWait : public JoinTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectedWait, FollowsThePublisherState) {
  publisher_on_answer_ = GetParam().states;
  drop_publisher_watch_ = GetParam().drop_watch;
  auto room = join();
  if (!*GetParam().error) {
    EXPECT_TRUE(room) << describe_voice_error(room.error());
    return;
  }
  ASSERT_FALSE(room);
  EXPECT_EQ(room.error().text(), GetParam().error);
}

// A disconnected state on the way to connected is tolerated. Failed, or a watch that closes while
// still connecting, each end the join with its own text.
INSTANTIATE_TEST_SUITE_P(
    States, ConnectedWait,
    ::testing::Values(ConnectCase{"DisconnectedThenConnected",
                                  {ConnectionState::connecting, ConnectionState::disconnected,
                                   ConnectionState::connected},
                                  false,
                                  ""},
                      ConnectCase{"Failed",
                                  {ConnectionState::connecting, ConnectionState::failed},
                                  false,
                                  "Не удалось подключить голос"},
                      ConnectCase{
                          "WatchGone", {ConnectionState::connecting}, true, "Соединение закрыто"}),
    [](const auto& info) { return std::string(info.param.name); });

// The test waits for the sleeper so the deadline is taken from the clock at the answer. One second
// short of `kAnswerLimit` the task still runs, and at the limit it ends with a timeout.
TEST_F(JoinTest, ConnectedWaitEndsTwentySecondsAfterTheAnswer) {
  publisher_on_answer_ = {ConnectionState::connecting};
  auto task = runtime_.spawn(join_individual_voice(settings()));
  server_.wait_for_requests(2);
  connections().at(0)->wait_for_answer();
  clock_.wait_for_sleepers(1);
  clock_.advance(kAnswerLimit - 1s);
  EXPECT_FALSE(task.is_finished());
  clock_.advance(1s);
  ASSERT_TRUE(task.wait_for(20s));
  auto room = task.join_event().poll().value().value();
  ASSERT_FALSE(room);
  EXPECT_EQ(room.error().kind(), VoiceError::Kind::timeout);
}

// The three requests are join, the acked publish and the held events poll. The wait runs from the
// publish reply up to `kPublishLimit`, one second short being not yet enough.
TEST_F(JoinTest, AnswerWaitEndsTwentyFiveSecondsAfterThePublishReply) {
  server_.then("joinandconfigure", json_reply({{"janus", "ack"}}));
  auto task = runtime_.spawn(join_individual_voice(settings()));
  server_.wait_for_requests(3);  // the events request is held
  clock_.advance(kPublishLimit - 1s);
  EXPECT_FALSE(task.is_finished());
  clock_.advance(1s);
  ASSERT_TRUE(task.wait_for(20s));
  auto room = task.join_event().poll().value().value();
  ASSERT_FALSE(room);
  EXPECT_EQ(room.error().kind(), VoiceError::Kind::timeout);
}

// Filling the event queue to `kVoiceEventQueue` shows a full queue only costs the Connected event
// and does not fail the join. The mute goes out as the second message, a configure with audio
// false.
TEST_F(JoinTest, MutedJoinTellsTheServerBeforeConnected) {
  muted_ = true;
  // A full queue costs the Connected event, not the join.
  for (std::size_t i = 0; i < kVoiceEventQueue; ++i) {
    ASSERT_TRUE(events_.sender.try_send(event::Level{}));
  }
  auto room = join();
  ASSERT_TRUE(room) << describe_voice_error(room.error());
  const auto messages = server_.messages();
  ASSERT_GE(messages.size(), 2U);
  EXPECT_EQ(messages[1].at("body"), (json{{"request", "configure"}, {"audio", false}}));
  EXPECT_TRUE(room->control()->muted());
}

// A 403 to the initial configure fails the join as access_denied. The room is then closed and its
// close posted, and any event left in the queue must be a Level.
TEST_F(JoinTest, FailingInitialMuteReleasesTheRoom) {
  muted_ = true;
  server_.then("configure", json_reply({{"error", "no"}}, 403));
  auto room = join();
  ASSERT_FALSE(room);
  EXPECT_EQ(room.error().kind(), VoiceError::Kind::access_denied);
  server_.wait_for("close");
  EXPECT_EQ(closes_->closed(), (std::vector<std::string>{"publisher", "subscriber"}));
  while (auto event = events_.receiver.try_receive()) {
    EXPECT_TRUE(std::holds_alternative<event::Level>(*event))
        << "no Connected, and the aborted tasks report no failure";
  }
}

// After three requests the task is waiting on the held events poll. Aborting it still posts the
// ticket's close and closes both connections.
TEST_F(JoinTest, AbortDuringTheAnswerWaitClosesBothAndPostsTheClose) {
  server_.then("joinandconfigure", json_reply({{"janus", "ack"}}));
  auto task = runtime_.spawn(voice_connect_task(settings()));
  server_.wait_for_requests(3);
  task.abort();
  server_.wait_for("close");
  EXPECT_EQ(server_.requests().back().target, std::string("/v2/voice/") + kTicket + "/close");
  ASSERT_TRUE(task.wait_for(20s));
  EXPECT_EQ(closes_->closed(), (std::vector<std::string>{"publisher", "subscriber"}));
}

// While the join request is held there is no ticket yet, so aborting creates no connection and
// sends no further request.
TEST_F(JoinTest, AbortDuringTheJoinRequestPostsNothing) {
  server_.then("join", testing::held());
  auto task = runtime_.spawn(voice_connect_task(settings()));
  server_.wait_for_requests(1);
  task.abort();
  ASSERT_TRUE(task.wait_for(20s));
  EXPECT_TRUE(connections().empty());
  EXPECT_EQ(server_.requests().size(), 1U);
}

}  // namespace
}  // namespace qm::voice
