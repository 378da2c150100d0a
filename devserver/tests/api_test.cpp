#include "devserver/api.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "devserver/store.h"
#include "test_support.h"

namespace qm::devserver {
namespace {

using nlohmann::json;
using testing::call;
using testing::Identity;
using testing::login;
using testing::ManualClock;

class ApiTest : public ::testing::Test {
 protected:
  ApiTest()
      : store_(Store::open(":memory:").value()),
        api_(store_,
             Settings{.origin = "http://127.0.0.1:8080", .admin_ids = {admin_key_.account_id()}},
             clock_.clock()),
        owner_(login(api_, owner_key_, "Владелец")),
        member_(login(api_, member_key_, "Участник")),
        outsider_(login(api_, outsider_key_, "Чужой")),
        admin_(login(api_, admin_key_, "Админ")) {}

  void SetUp() override {
    for (const std::string* token : {&owner_, &member_, &outsider_, &admin_}) {
      ASSERT_FALSE(token->empty());
    }
  }

  std::string create_channel(const std::string& token, std::string_view name = "Общий") {
    const auto reply = call(api_, Method::post, "/v1/channels", token, {{"name", name}});
    EXPECT_EQ(reply.status, 201u) << reply.body;
    return reply.body.value("id", "");
  }

  std::string create_invite(const std::string& token, const std::string& channel, int uses) {
    const auto reply = call(api_, Method::post, "/v1/channels/" + channel + "/invites", token,
                            {{"max_uses", uses}});
    EXPECT_EQ(reply.status, 201u) << reply.body;
    const std::string url = reply.body.value("url", "");
    EXPECT_TRUE(url.starts_with("quillmoor://invite/")) << url;
    return url.substr(std::string_view("quillmoor://invite/").size());
  }

  testing::JsonReply redeem(const std::string& token, const json& code) {
    return call(api_, Method::post, "/v1/invites/redeem", token, {{"token", code}});
  }

  // A channel owned by owner_ that member_ has joined.
  std::string shared_channel() {
    const std::string channel = create_channel(owner_);
    EXPECT_EQ(redeem(member_, create_invite(owner_, channel, 1)).status, 200u);
    return channel;
  }

  testing::JsonReply post(const std::string& token, const std::string& channel,
                          std::string_view body, std::string_view client_id) {
    return call(api_, Method::post, "/v1/channels/" + channel + "/messages", token,
                {{"body", body}, {"client_id", client_id}});
  }

  ManualClock clock_;
  Identity owner_key_, member_key_, outsider_key_, admin_key_;
  Store store_;
  Api api_;
  std::string owner_, member_, outsider_, admin_;
};

TEST_F(ApiTest, CreatorOwnsChannelAndSeesOnlyItsOwnChannels) {
  const auto reply = call(api_, Method::post, "/v1/channels", owner_, {{"name", "  Кухня \u3000"}});
  ASSERT_EQ(reply.status, 201u);
  EXPECT_EQ(reply.body["name"], "Кухня");
  EXPECT_EQ(reply.body["owner_id"], owner_key_.account_id());
  const std::string id = reply.body["id"];

  const auto mine = call(api_, Method::get, "/v1/channels", owner_);
  ASSERT_EQ(mine.body["channels"].size(), 1u);
  EXPECT_EQ(mine.body["channels"][0], reply.body);
  EXPECT_TRUE(call(api_, Method::get, "/v1/channels", outsider_).body["channels"].empty());
  EXPECT_EQ(call(api_, Method::get, "/v1/channels", admin_).body["channels"].size(), 1u);

  const auto members = call(api_, Method::get, "/v1/channels/" + id + "/members", owner_);
  ASSERT_EQ(members.body["members"].size(), 1u);
  EXPECT_EQ(members.body["members"][0],
            (json{{"id", owner_key_.account_id()}, {"nickname", "Владелец"}, {"is_owner", true}}));
}

TEST_F(ApiTest, RefusesBadChannelNames) {
  const json names[] = {"",         "   ", "\t\n", "\u00a0\u2003", std::string(65, 'x'),
                        "a\u0007b", 5,     nullptr};
  for (const json& name : names) {
    EXPECT_EQ(call(api_, Method::post, "/v1/channels", owner_, {{"name", name}}).status, 400u)
        << name;
  }
  EXPECT_EQ(call(api_, Method::post, "/v1/channels", owner_, json::object()).status, 400u);
  EXPECT_EQ(create_channel(owner_, std::string(64, 'x')).size(), 32u);
}

TEST_F(ApiTest, OnlyOwnerOrAdminDeletesChannel) {
  const std::string channel = shared_channel();
  const std::string path = "/v1/channels/" + channel;
  EXPECT_EQ(call(api_, Method::del, path, member_).status, 403u);
  EXPECT_EQ(call(api_, Method::del, path, outsider_).status, 404u);
  EXPECT_EQ(call(api_, Method::del, "/v1/channels/", owner_).status, 400u);
  EXPECT_EQ(call(api_, Method::del, "/v1/channels/XYZ", owner_).status, 400u);
  EXPECT_EQ(call(api_, Method::del, "/v1/channels/" + std::string(32, '0'), owner_).status, 404u);
  EXPECT_EQ(call(api_, Method::del, path, owner_).status, 200u);
  EXPECT_EQ(call(api_, Method::del, path, owner_).status, 404u);
  EXPECT_TRUE(call(api_, Method::get, "/v1/channels", member_).body["channels"].empty());

  const std::string other = create_channel(owner_);
  EXPECT_EQ(call(api_, Method::del, "/v1/channels/" + other, admin_).status, 200u);
}

TEST_F(ApiTest, NonMemberReadsNothingOfAChannel) {
  const std::string channel = shared_channel();
  ASSERT_EQ(post(member_, channel, "секрет", "c1").status, 201u);
  const std::string base = "/v1/channels/" + channel;
  for (const std::string& path :
       std::vector<std::string>{base + "/messages?limit=100", base + "/members", base + "/invites",
                                "/v2/channels/" + channel + "/voice"}) {
    EXPECT_EQ(call(api_, Method::get, path, outsider_).status, 404u) << path;
  }
  EXPECT_EQ(post(outsider_, channel, "вторжение", "c2").status, 404u);
  EXPECT_EQ(call(api_, Method::post, base + "/invites", outsider_, {{"max_uses", 1}}).status, 404u);

  const auto roster = call(api_, Method::get, "/v2/channels/" + channel + "/voice", member_);
  EXPECT_EQ(roster.status, 200u);
  EXPECT_EQ(roster.body, (json{{"members", json::array()}}));
}

TEST_F(ApiTest, SameClientIdInSameChannelStoresOneMessage) {
  const std::string channel = shared_channel();
  const auto first = post(member_, channel, "привет", "0123456789abcdef0123456789abcdef");
  ASSERT_EQ(first.status, 201u) << first.body;
  EXPECT_EQ(first.body["user_id"], member_key_.account_id());
  EXPECT_EQ(first.body["nickname"], "Участник");
  EXPECT_EQ(first.body["body"], "привет");
  EXPECT_EQ(first.body["created_at"], 1'700'000'000);
  EXPECT_FALSE(first.body.contains("name"));

  const auto again = post(member_, channel, "привет", "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(again.status, 200u);
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(post(member_, channel, "другое", "0123456789abcdef0123456789abcdef").status, 409u);

  // Another author, or another channel, may use the same id.
  EXPECT_EQ(post(owner_, channel, "привет", "0123456789abcdef0123456789abcdef").status, 201u);
  const std::string other = create_channel(owner_);
  EXPECT_EQ(post(owner_, other, "привет", "0123456789abcdef0123456789abcdef").status, 201u);

  const auto list = call(api_, Method::get, "/v1/channels/" + channel + "/messages", member_);
  EXPECT_EQ(list.body["messages"].size(), 2u);
}

TEST_F(ApiTest, RefusesBadMessages) {
  const std::string channel = create_channel(owner_);
  EXPECT_EQ(post(owner_, channel, "", "a").status, 400u);
  EXPECT_EQ(post(owner_, channel, " \n\t ", "a").status, 400u);
  EXPECT_EQ(post(owner_, channel, std::string(4097, 'x'), "a").status, 400u);
  EXPECT_EQ(post(owner_, channel, "a\u0001b", "a").status, 400u);
  EXPECT_EQ(post(owner_, channel, "x", "").status, 400u);
  EXPECT_EQ(post(owner_, channel, "x", "a b").status, 400u);
  EXPECT_EQ(post(owner_, channel, "x", std::string(65, 'a')).status, 400u);
  EXPECT_EQ(post(owner_, channel, std::string(4096, 'x'), std::string(64, 'a')).status, 201u);
  EXPECT_EQ(post(owner_, channel, "две\r\nстроки", "b").status, 201u);
}

TEST_F(ApiTest, MessageListGivesNewestWithinLimitOldestFirst) {
  const std::string channel = create_channel(owner_);
  for (int i = 0; i < 105; ++i) {
    ASSERT_EQ(post(owner_, channel, std::to_string(i), "m" + std::to_string(i)).status, 201u);
    clock_.advance(std::chrono::seconds(1));
  }
  const std::string path = "/v1/channels/" + channel + "/messages";
  struct Case {
    std::string query;
    unsigned status;
    std::size_t count;
  };
  const Case cases[] = {{"", 200, 100},        {"?limit=100", 200, 100}, {"?limit=1", 200, 1},
                        {"?limit=3", 200, 3},  {"?limit=0", 400, 0},     {"?limit=101", 400, 0},
                        {"?limit=-1", 400, 0}, {"?limit=abc", 400, 0},   {"?limit=", 400, 0},
                        {"?limit=2x", 400, 0}};
  for (const Case& c : cases) {
    const auto reply = call(api_, Method::get, path + c.query, owner_);
    ASSERT_EQ(reply.status, c.status) << c.query;
    if (c.status != 200) {
      continue;
    }
    const json& messages = reply.body["messages"];
    ASSERT_EQ(messages.size(), c.count) << c.query;
    EXPECT_EQ(messages.back()["body"], "104") << c.query;
    EXPECT_EQ(messages.front()["body"], std::to_string(105 - c.count)) << c.query;
  }
}

TEST_F(ApiTest, InviteUsesMustLieBetweenOneAndThousand) {
  const std::string channel = create_channel(owner_);
  const std::string path = "/v1/channels/" + channel + "/invites";
  const std::pair<json, unsigned> cases[] = {{0, 400},  {1, 201},   {1000, 201}, {1001, 400},
                                             {-1, 400}, {1.5, 400}, {"5", 400},  {nullptr, 400}};
  for (const auto& [uses, status] : cases) {
    EXPECT_EQ(call(api_, Method::post, path, owner_, {{"max_uses", uses}}).status, status) << uses;
  }
  const auto listed = call(api_, Method::get, path, owner_);
  ASSERT_EQ(listed.status, 200u);
  ASSERT_EQ(listed.body["invites"].size(), 2u);
  EXPECT_EQ(listed.body["invites"][1]["max_uses"], 1000);
  EXPECT_FALSE(listed.body["invites"][0].contains("url"));
}

TEST_F(ApiTest, RedeemJoinsUntilInviteIsUsedUp) {
  const std::string channel = create_channel(owner_);
  const std::string code = create_invite(owner_, channel, 1);

  const auto joined = redeem(member_, code);
  ASSERT_EQ(joined.status, 200u);
  EXPECT_EQ(joined.body["id"], channel);
  EXPECT_TRUE(joined.body.contains("name"));
  EXPECT_EQ(call(api_, Method::get, "/v1/channels", member_).body["channels"].size(), 1u);
  // Joining again is harmless and costs nothing.
  EXPECT_EQ(redeem(member_, code).status, 200u);

  EXPECT_EQ(redeem(outsider_, code).status, 410u);
  EXPECT_EQ(redeem(outsider_, std::string(64, 'a')).status, 404u);
  const json malformed[] = {
      "", "abc", std::string(63, 'a'), std::string(64, 'g'), "quillmoor://invite/" + code, 42};
  for (const json& bad : malformed) {
    EXPECT_EQ(redeem(outsider_, bad).status, 400u) << bad;
  }
  std::string upper = create_invite(owner_, channel, 1);
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  EXPECT_EQ(redeem(outsider_, upper).status, 200u);
}

TEST_F(ApiTest, RevokedAndExpiredInvitesAreGone) {
  const std::string channel = create_channel(owner_);
  const std::string path = "/v1/channels/" + channel + "/invites";
  const std::string revoked = create_invite(owner_, channel, 5);
  const std::string invite_id = call(api_, Method::get, path, owner_).body["invites"][0]["id"];

  EXPECT_EQ(call(api_, Method::get, path, member_).status, 404u);
  EXPECT_EQ(call(api_, Method::del, path + "/" + invite_id, outsider_).status, 404u);
  EXPECT_EQ(call(api_, Method::del, path + "/nope", owner_).status, 400u);
  EXPECT_EQ(call(api_, Method::del, path + "/" + invite_id, owner_).status, 200u);
  EXPECT_EQ(call(api_, Method::del, path + "/" + invite_id, owner_).status, 404u);
  EXPECT_TRUE(call(api_, Method::get, path, owner_).body["invites"].empty());
  EXPECT_EQ(redeem(member_, revoked).status, 410u);

  const std::string expiring = create_invite(owner_, channel, 5);
  clock_.advance(std::chrono::hours(24 * 7));
  EXPECT_EQ(redeem(member_, expiring).status, 410u);
}

TEST_F(ApiTest, MemberInChannelCreatesInvitesOwnerRevokes) {
  const std::string channel = shared_channel();
  const std::string path = "/v1/channels/" + channel + "/invites";
  create_invite(member_, channel, 3);
  const std::string invite_id = call(api_, Method::get, path, owner_).body["invites"][0]["id"];
  EXPECT_EQ(call(api_, Method::get, path, member_).status, 403u);
  EXPECT_EQ(call(api_, Method::del, path + "/" + invite_id, member_).status, 403u);
  EXPECT_EQ(call(api_, Method::del, path + "/" + invite_id, admin_).status, 200u);
}

TEST_F(ApiTest, OnlyOwnerOrAdminRemovesMembers) {
  const std::string channel = shared_channel();
  const std::string members = "/v1/channels/" + channel + "/members/";
  const std::string member_id = member_key_.account_id();
  const std::string owner_id = owner_key_.account_id();

  EXPECT_EQ(call(api_, Method::del, members + owner_id, member_).status, 403u);
  EXPECT_EQ(call(api_, Method::del, members + member_id, outsider_).status, 404u);
  EXPECT_EQ(call(api_, Method::del, members + outsider_key_.account_id(), owner_).status, 404u);
  EXPECT_EQ(call(api_, Method::del, members + "qm_" + std::string(64, 'A'), owner_).status, 400u);
  EXPECT_EQ(call(api_, Method::del, members + "bob", owner_).status, 400u);
  EXPECT_EQ(call(api_, Method::del, members + owner_id, owner_).status, 400u);

  EXPECT_EQ(call(api_, Method::del, members + member_id, owner_).status, 200u);
  EXPECT_EQ(call(api_, Method::get, "/v1/channels/" + channel + "/messages", member_).status, 404u);
  EXPECT_EQ(call(api_, Method::get, "/v1/channels/" + channel + "/members", owner_)
                .body["members"]
                .size(),
            1u);

  ASSERT_EQ(redeem(member_, create_invite(owner_, channel, 1)).status, 200u);
  EXPECT_EQ(call(api_, Method::del, members + member_id, admin_).status, 200u);
}

TEST_F(ApiTest, VisibleChangesRaiseTheRevision) {
  const std::uint64_t start = api_.revision();
  const std::string channel = create_channel(owner_);
  EXPECT_EQ(api_.revision(), start + 1);
  ASSERT_EQ(post(owner_, channel, "раз", "a").status, 201u);
  EXPECT_EQ(api_.revision(), start + 2);
  ASSERT_EQ(post(owner_, channel, "раз", "a").status, 200u);
  EXPECT_EQ(post(owner_, channel, "", "b").status, 400u);
  create_invite(owner_, channel, 1);
  EXPECT_EQ(api_.revision(), start + 2) << "repeats, refusals and invites change nothing visible";
  EXPECT_FALSE(login(api_, owner_key_, "Новое имя").empty());
  EXPECT_EQ(api_.revision(), start + 3) << "a new nickname shows in member lists";

  const Reply poll = api_.handle(
      {.method = Method::get, .target = "/v1/events?after=7", .authorization = "Bearer " + owner_});
  ASSERT_TRUE(std::holds_alternative<EventWait>(poll));
  EXPECT_EQ(std::get<EventWait>(poll).after, 7u);
  EXPECT_EQ(json::parse(api_.revision_reply().body), (json{{"revision", start + 3}}));

  for (const char* bad : {"/v1/events", "/v1/events?after=", "/v1/events?after=-1",
                          "/v1/events?after=18446744073709551616"}) {
    EXPECT_EQ(call(api_, Method::get, bad, owner_).status, 400u) << bad;
  }
  EXPECT_EQ(call(api_, Method::get, "/v1/events?after=0", "").status, 401u);
}

TEST(StoreFileTest, KeepsDataAndRevisionAcrossReopening) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("devserver-store-" + std::to_string(::getpid()) + ".sqlite");
  ManualClock clock;
  const Identity owner;
  const Settings settings{.origin = "http://127.0.0.1:8080"};
  std::uint64_t revision = 0;
  {
    Store store = Store::open(path.string()).value();
    Api api(store, settings, clock.clock());
    const std::string token = login(api, owner);
    ASSERT_EQ(call(api, Method::post, "/v1/channels", token, {{"name", "Навсегда"}}).status, 201u);
    revision = api.revision();
  }
  {
    Store store = Store::open(path.string()).value();
    Api api(store, settings, clock.clock());
    EXPECT_EQ(api.revision(), revision);
    const auto channels = call(api, Method::get, "/v1/channels", login(api, owner));
    ASSERT_EQ(channels.body["channels"].size(), 1u);
    EXPECT_EQ(channels.body["channels"][0]["name"], "Навсегда");
  }
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(path.string() + suffix);
  }
  EXPECT_FALSE(Store::open("/nonexistent-dir/db.sqlite").has_value());
}

TEST_F(ApiTest, AnswersUnknownRequestsWithJsonErrors) {
  struct Case {
    Method method;
    std::string target;
    std::string body;
    unsigned status;
  };
  const Case cases[] = {
      {Method::get, "/v1/nothing", "", 404},
      {Method::get, "/", "", 404},
      {Method::other, "/v1/channels", "", 405},
      {Method::get, "/v1/auth/challenge", "", 405},
      {Method::get, "not a path", "", 400},
      {Method::post, "/v1/channels", "{\"name\":", 400},
      {Method::post, "/v1/channels", "{\"name\":\"a\"} {}", 400},
      {Method::post, "/v1/channels", "{\"name\":\"\xff\"}", 400},
      {Method::post, "/v1/channels", std::string(kMaxBodyBytes + 1, ' '), 413},
  };
  for (const Case& c : cases) {
    const Reply reply = api_.handle({.method = c.method,
                                     .target = c.target,
                                     .authorization = "Bearer " + owner_,
                                     .body = c.body});
    const auto& response = std::get<Response>(reply);
    EXPECT_EQ(response.status, c.status) << c.target;
    EXPECT_TRUE(json::parse(response.body)["error"].is_string()) << c.target;
  }
}

}  // namespace
}  // namespace qm::devserver
