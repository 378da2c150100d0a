/*
 * Drives a worker client against a scripted server and a manual clock, and checks what each user
 * command sends and how it is reported. A test scripts its replies first, then start() builds the
 * worker, which logs in and loads the first channel. Afterwards the test sends commands and waits
 * on lines the worker writes to the UI recorder, such as "status: …", "snapshot" or "clear_busy".
 * Results are checked by counting the requests the server received. These counts show how client
 * ids are reused, that only messages are resent, where a command stops, and that empty ids and the
 * carried channel address the right path.
 */
#include <gtest/gtest.h>

#include <string>

#include "client/src/network/api.h"
#include "client/src/network/worker.h"
#include "test_support.h"

namespace qm::client::network {
namespace {

using namespace std::chrono_literals;
using http::testing::ReceivedRequest;
using http::testing::TestReply;
using testing::Recorder;

// A channel whose id the server chose badly: it must stay one path segment.
constexpr char kChannelId[] = "../x y";
// This is path_segment(kChannelId): each '.' becomes %2E, the '/' becomes %2F and the space
// becomes %20, so the id stays one segment.
constexpr char kChannelPath[] = "/v1/channels/%2E%2E%2Fx%20y";

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Scripts the three reads made when a channel is loaded: the channel list, its last 100
    // messages and its members. No voice roster reply is set.
    server_.set_reply("GET /v1/channels",
                      TestReply{.body = R"({"channels":[{"id":")" + std::string(kChannelId) +
                                        R"(","name":"Общий","owner_id":"qm_owner"}]})"});
    server_.set_reply("GET " + std::string(kChannelPath) + "/messages?limit=100",
                      TestReply{.body = R"({"messages":[]})"});
    server_.set_reply("GET " + std::string(kChannelPath) + "/members",
                      TestReply{.body = R"({"members":[]})"});
  }

  // Starts the worker once the test has set the server's replies.
  void start() {
    // client_ is optional, so each test can change the server's replies before the worker exists
    // and starts logging in.
    client_.emplace(runtime_, clock_, server_.origin(), "Алиса", &server_);
    // This status appears once login and the first load have succeeded.
    ui().wait_for("status: Подключение защищено. Можно создавать каналы и приглашать друзей.");
  }

  Recorder& ui() { return client_->ui(); }

  // Only requests whose target is exactly the messages path are counted; the GET has "?limit=100"
  // and is skipped. A body without a string client_id still adds "", so the list lines up with the
  // requests sent.
  std::vector<std::string> message_client_ids() {
    std::vector<std::string> ids;
    for (const ReceivedRequest& request : server_.requests()) {
      if (request.target != std::string(kChannelPath) + "/messages") continue;
      auto body = readers::parse_json(request.body);
      const readers::JsonValue* id = body ? body->find("client_id") : nullptr;
      ids.push_back(id && id->get<std::string>() ? *id->get<std::string>() : "");
    }
    return ids;
  }

  testing::ScriptedServer server_;
  runtime::ManualClock clock_;
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
  std::optional<testing::WorkerClient> client_;
};

TEST_F(CommandsTest, ARefusedMessageResentIntoTheSameChannelKeepsItsClientId) {
  start();
  // The channel's snapshot, with the voice roster missing on this server.
  auto loaded = ui().last_snapshot();
  ASSERT_TRUE(loaded && loaded->current_channel);
  EXPECT_EQ(loaded->current_channel->id, kChannelId);
  // The snapshot loads even though no voice roster reply is scripted; the roster is then empty.
  EXPECT_TRUE(loaded->voice_members.empty());

  const std::string post = "POST " + std::string(kChannelPath) + "/messages";
  server_.set_reply(post, TestReply{.status = 403, .body = R"({"error":"Нельзя"})"});
  // Shared with the worker; after each send finishes, even a refused one, the worker stores false.
  auto in_flight = std::make_shared<std::atomic<bool>>(true);
  client_->send(SendMessage{in_flight, "привет"});
  // The 403 body's "error" text becomes the status line.
  ui().wait_for("status: Нельзя");
  client_->send(SendMessage{in_flight, "привет"});
  // The count of 2 waits for the second refusal, not the first again.
  ui().wait_for("status: Нельзя", 2);
  client_->send(SendMessage{in_flight, "привет!"});
  ui().wait_for("status: Нельзя", 3);
  EXPECT_FALSE(in_flight->load());

  server_.set_reply(post, TestReply{.status = 201, .body = R"({"ok":true})"});
  client_->send(SendMessage{in_flight, "привет!"});
  ui().wait_for("clear_sent: привет!");
  client_->send(SendMessage{in_flight, "привет!"});
  ui().wait_for("clear_sent: привет!", 2);

  const auto ids = message_client_ids();
  // Five POSTs in all: three refused and two accepted.
  ASSERT_EQ(ids.size(), 5U);
  EXPECT_EQ(ids[0].size(), 32U);
  EXPECT_EQ(ids[0], ids[1]);  // the same text again
  EXPECT_NE(ids[1], ids[2]);  // another text
  EXPECT_EQ(ids[2], ids[3]);  // resent after the refusal, now accepted
  EXPECT_NE(ids[3], ids[4]);  // after a success, always a new id
  // Refused sends never take the client offline.
  EXPECT_EQ(ui().count("offline"), 0U);
}

TEST_F(CommandsTest, OnAClosedIdleConnectionOnlyAMessageIsSentAgain) {
  // Every request after the first finds its idle connection already closed by the server.
  server_.hang_up_after_every_reply();
  start();
  const std::string post = "POST " + std::string(kChannelPath) + "/messages";
  auto in_flight = std::make_shared<std::atomic<bool>>(true);
  client_->send(SendMessage{in_flight, "привет"});
  ui().wait_for("clear_sent: привет");
  // The message reaches the server exactly once, through the resend on a fresh connection.
  EXPECT_EQ(server_.count(post), 1U);

  // Creating a channel twice would make two: the failure is reported instead.
  client_->send(CreateChannel{"Второй"});
  // CreateChannel is not resent. Its transport failure maps to the generic "could not process"
  // text, and the server never sees the POST.
  ui().wait_for("status: Не удалось обработать ответ сервера");
  EXPECT_EQ(server_.count("POST /v1/channels"), 0U);
}

TEST_F(CommandsTest, RevokingStopsAtTheFirstFailure) {
  start();
  const std::string invites = std::string(kChannelPath) + "/invites";
  // Two invites. The id "b/c" must be sent as b%2Fc.
  server_.set_reply("GET " + invites,
                    TestReply{.body = R"({"invites":[{"id":"a","uses":2},{"id":"b/c"}]})"});
  client_->send(RevokeAllInvites{kChannelId});
  // The second snapshot is the reload after the command has finished.
  ui().wait_for("snapshot", 2);  // the reload after the command
  EXPECT_EQ(server_.count("DELETE " + invites + "/a"), 1U);
  EXPECT_EQ(server_.count("DELETE " + invites + "/b%2Fc"), 1U);

  // From now on the first DELETE is refused with 409.
  server_.set_reply("DELETE " + invites + "/a",
                    TestReply{.status = 409, .body = R"({"error":"Уже отозвано"})"});
  const auto snapshots = ui().count("snapshot");
  client_->send(RevokeAllInvites{kChannelId});
  ui().wait_for("status: Уже отозвано");
  // The count for "b/c" stays at 1: after "a" fails, no later invite is tried. No reload follows,
  // so the snapshot count stays the same.
  EXPECT_EQ(server_.count("DELETE " + invites + "/b%2Fc"), 1U);
  EXPECT_EQ(ui().count("snapshot"), snapshots);
}

TEST_F(CommandsTest, AnUnreadableInviteListRevokesNothingAndIsNotReportedAsDone) {
  start();
  const std::string invites = std::string(kChannelPath) + "/invites";
  // The first body has one valid entry, "a", among entries with no string id. The whole list is
  // still refused, so not even "a" is revoked.
  const char* unreadable[] = {
      R"({"invites":[{"id":"a"},{},{"id":5},{"id":"b"}]})",  // entries without a text id
      R"({"list":[{"id":"a"}]})",                            // not the invite list
      R"([{"id":"a"}])",
  };
  for (const char* body : unreadable) {
    SCOPED_TRACE(body);
    server_.set_reply("GET " + invites, TestReply{.body = body});
    const auto failures = ui().count("status: Непонятный ответ сервера");
    client_->send(RevokeAllInvites{kChannelId});
    ui().wait_for("status: Непонятный ответ сервера", failures + 1);
  }
  // No body led to a deletion, and none was reported as done.
  EXPECT_EQ(server_.count("DELETE " + invites + "/a"), 0U);
  EXPECT_EQ(ui().count("status: Готово"), 0U);
}

TEST_F(CommandsTest, AnEmptyMemberIdIsNeverSentAndShutdownLogsOut) {
  start();
  // An empty member id sends nothing: the worker only clears its busy state.
  client_->send(RemoveMember{kChannelId, ""});
  ui().wait_for("clear_busy");
  client_->send(RemoveMember{kChannelId, "qm_1"});
  ui().wait_for("status: Готово");
  for (const ReceivedRequest& request : server_.requests()) {
    // A request for an empty member would end in "/members/".
    EXPECT_NE(request.target, std::string(kChannelPath) + "/members/") << request.method;
  }
  EXPECT_EQ(server_.count("DELETE " + std::string(kChannelPath) + "/members/qm_1"), 1U);

  // shut_down logs out. The logout is the last request and carries the session's bearer token.
  client_->shut_down();
  EXPECT_EQ(server_.count("POST /v1/auth/logout"), 1U);
  const auto requests = server_.requests();
  EXPECT_EQ(requests.back().authorization, "Bearer t");
}

TEST_F(CommandsTest, DestructiveCommandsActOnTheChannelTheyCarryNotTheCurrentOne) {
  // Two channels, so selecting "b" makes the current channel differ from the one the commands
  // carry.
  server_.set_reply("GET /v1/channels",
                    TestReply{.body = R"({"channels":[{"id":")" + std::string(kChannelId) +
                                      R"(","name":"Общий","owner_id":"qm_owner"},)"
                                      R"({"id":"b","name":"Второй","owner_id":"qm_owner"}]})"});
  server_.set_reply("GET /v1/channels/b/messages?limit=100",
                    TestReply{.body = R"({"messages":[]})"});
  server_.set_reply("GET /v1/channels/b/members", TestReply{.body = R"({"members":[]})"});
  const std::string channel(kChannelPath);
  server_.set_reply("GET " + channel + "/invites",
                    TestReply{.body = R"({"invites":[{"id":"i1"}]})"});
  // Each DELETE target is encoded the same way; member "m/1" becomes m%2F1.
  for (const std::string& target : {channel, channel + "/invites/i1", channel + "/members/m%2F1"}) {
    server_.set_reply("DELETE " + target, TestReply{.body = R"({"ok":true})"});
  }
  start();
  client_->send(SelectChannel{"b"});
  ui().wait_for_snapshot(
      [](const WorkspaceSnapshot& s) { return s.current_channel && s.current_channel->id == "b"; });

  // All three commands carry kChannelId while "b" is current, and each reports success.
  client_->send(RevokeAllInvites{kChannelId});
  client_->send(RemoveMember{kChannelId, "m/1"});
  client_->send(DeleteChannel{kChannelId});
  ui().wait_for("status: Готово", 3);
  EXPECT_EQ(server_.count("GET " + channel + "/invites"), 1U);
  EXPECT_EQ(server_.count("DELETE " + channel + "/invites/i1"), 1U);
  EXPECT_EQ(server_.count("DELETE " + channel + "/members/m%2F1"), 1U);
  EXPECT_EQ(server_.count("DELETE " + channel), 1U);
  // No non-GET request touched "b"; only its loads may have gone there.
  for (const ReceivedRequest& request : server_.requests()) {
    EXPECT_FALSE(request.method != "GET" && request.target.starts_with("/v1/channels/b"))
        << request.method << " " << request.target;
  }

  // An empty carried channel is never sent: it would address the channel list itself.
  const auto changes = [this] {
    std::size_t count = 0;
    for (const ReceivedRequest& request : server_.requests()) {
      count += request.method != "GET" ? 1 : 0;
      EXPECT_FALSE(request.target.starts_with("/v1/channels//")) << request.target;
      EXPECT_NE(request.target, "/v1/channels/") << request.method;
    }
    return count;
  };
  const auto changes_before = changes();
  const auto cleared = ui().count("clear_busy");
  // Three commands with an empty channel id. Each only clears the busy state, so the count of
  // changes must not grow.
  client_->send(DeleteChannel{""});
  client_->send(RevokeAllInvites{""});
  client_->send(RemoveMember{"", "m"});
  ui().wait_for("clear_busy", cleared + 3);
  EXPECT_EQ(changes(), changes_before);
}

TEST_F(CommandsTest, ChangeServerLogsOutAndLogsInToTheNewAddressAtOnce) {
  start();
  testing::ScriptedServer other;
  // The new server accepts the same identity, so the login there can succeed.
  other.set_account(client_->identity().account_id());
  client_->send(ChangeServer{other.origin(), "Алиса"});
  // The second "connection secured" status comes from the login to the new address.
  ui().wait_for("status: Подключение защищено. Можно создавать каналы и приглашать друзей.", 2);
  EXPECT_EQ(server_.count("POST /v1/auth/logout"), 1U);
  EXPECT_EQ(other.count("POST /v1/auth/prove"), 1U);
  // Voice flags are reset once, and the new server's snapshot has no channels from the old one.
  EXPECT_EQ(ui().count("reset_voice_flags"), 1U);
  auto moved = ui().last_snapshot();
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->channels.empty());
  client_->shut_down();
}

TEST_F(CommandsTest, ARefusedSessionOnTheFeedLogsInAgainAfterTwoSeconds) {
  // A 401 on the event feed means the session is gone: the client goes offline and shows the
  // server's text.
  server_.set_reply("GET /v1/events?after=0",
                    TestReply{.status = 401, .body = R"({"error":"Сессия недействительна"})"});
  start();
  ui().wait_for("offline");
  EXPECT_EQ(ui().last_with_prefix("status: "), "Сессия недействительна");
  // After the next login the feed hangs, so the client stays connected and the counts below stay
  // stable.
  server_.set_reply("GET /v1/events?after=0", TestReply{.never_answer = true});
  // The worker is now parked on the clock for its pause before logging in again, and has not yet
  // shown a second "connecting".
  clock_.wait_for_sleepers(1);
  EXPECT_EQ(ui().count("connecting"), 1U);
  // Two seconds wake it: a second "connecting", a second proof request, and the connected status
  // again.
  clock_.advance(2s);
  ui().wait_for("status: Подключение защищено. Можно создавать каналы и приглашать друзей.", 2);
  EXPECT_EQ(ui().count("connecting"), 2U);
  EXPECT_EQ(server_.count("POST /v1/auth/prove"), 2U);
}

// ASCII letters, digits, '-' and '_' pass unchanged; every other byte becomes '%' plus two
// upper-case hex digits. For example, "я" is the UTF-8 bytes D1 8F.
TEST(PathSegmentTest, KeepsTokenCharactersAndEncodesEveryOtherByte) {
  EXPECT_EQ(path_segment("abc-XYZ_09"), "abc-XYZ_09");
  EXPECT_EQ(path_segment(""), "");
  EXPECT_EQ(path_segment("../a?b#c"), "%2E%2E%2Fa%3Fb%23c");
  EXPECT_EQ(path_segment("я"), "%D1%8F");
}

}  // namespace
}  // namespace qm::client::network
