/*
 * Drives Api through its request handler, in memory, with four logged-in accounts (owner, member,
 * outsider and an administrator) and checks statuses and JSON bodies. The tests cover channels,
 * messages, invites and members, the voice routes when no media server is configured, and the
 * capacity caps that keep every list under kMaxReplyBytes. They also cover per-user revisions with
 * held event polls, and a store file that survives reopening. ManualClock lets tests move time for
 * rate limits and expiry.
 */
#include "devserver/api.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "devserver/limits.h"
#include "devserver/store.h"
#include "test_support.h"

namespace qm::devserver {
namespace {

using nlohmann::json;
using testing::call;
using testing::Identity;
using testing::login;
using testing::ManualClock;

// The longest text of `chars` characters: each takes the 4 bytes of UTF-8's longest form.
std::string longest_text(std::size_t chars) {
  // For example, 3 characters give 12 bytes, since each emoji takes 4 bytes in UTF-8.
  std::string text;
  for (std::size_t i = 0; i < chars; ++i) {
    text += "\U0001F600";
  }
  return text;
}

class ApiTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: clock_, keys, store_, api_, then tokens. That order
  // lets each login use a ready api_. admin_key_'s account is put in admin_ids, which is what
  // makes admin_ an administrator.
  ApiTest()
      : store_(Store::open(":memory:").value()),
        api_(store_,
             Settings{.origin = "http://127.0.0.1:8080", .admin_ids = {admin_key_.account_id()}},
             clock_.clock()),
        owner_(login(api_, owner_key_, "Владелец")),
        member_(login(api_, member_key_, "Участник")),
        outsider_(login(api_, outsider_key_, "Чужой")),
        admin_(login(api_, admin_key_, "Админ")) {}

  // Failed logins are checked here, where a fatal assertion stops the test before its body runs.
  void SetUp() override {
    for (const std::string* token : {&owner_, &member_, &outsider_, &admin_}) {
      ASSERT_FALSE(token->empty());
    }
  }

  std::string create_channel(const std::string& token, std::string_view name = "Общий") {
    const auto reply = call(api_, Method::post, "/v1/channels", token, {{"name", name}});
    EXPECT_EQ(reply.status, 201u) << reply.body;
    // Gives "" when creation failed, and the EXPECT above reports the failure.
    return reply.body.value("id", "");
  }

  std::string create_invite(const std::string& token, const std::string& channel, int uses) {
    const auto reply = call(api_, Method::post, "/v1/channels/" + channel + "/invites", token,
                            {{"max_uses", uses}});
    EXPECT_EQ(reply.status, 201u) << reply.body;
    const std::string url = reply.body.value("url", "");
    EXPECT_TRUE(url.starts_with("quillmoor://invite/")) << url;
    // Strips the link prefix, so tests pass the bare code the redeem route expects.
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

  // The size of a successful reply's body, which clients read at most 1 MiB of.
  std::size_t reply_bytes(const std::string& token, const std::string& target) {
    // Calls handle directly to measure the raw body that would go on the wire, not a parsed copy.
    const Reply reply =
        api_.handle({.method = Method::get, .target = target, .authorization = "Bearer " + token});
    const auto& response = std::get<Response>(reply);
    EXPECT_EQ(response.status, 200u) << target << ": " << response.body;
    return response.body.size();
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
  // Leading and trailing ASCII spaces and the ideographic space U+3000 are trimmed from the name.
  const auto reply = call(api_, Method::post, "/v1/channels", owner_, {{"name", "  Кухня \u3000"}});
  ASSERT_EQ(reply.status, 201u);
  EXPECT_EQ(reply.body["name"], "Кухня");
  EXPECT_EQ(reply.body["owner_id"], owner_key_.account_id());
  const std::string id = reply.body["id"];

  const auto mine = call(api_, Method::get, "/v1/channels", owner_);
  ASSERT_EQ(mine.body["channels"].size(), 1u);
  EXPECT_EQ(mine.body["channels"][0], reply.body);
  EXPECT_TRUE(call(api_, Method::get, "/v1/channels", outsider_).body["channels"].empty());
  // The administrator lists every channel, not only its own.
  EXPECT_EQ(call(api_, Method::get, "/v1/channels", admin_).body["channels"].size(), 1u);

  const auto members = call(api_, Method::get, "/v1/channels/" + id + "/members", owner_);
  ASSERT_EQ(members.body["members"].size(), 1u);
  EXPECT_EQ(members.body["members"][0],
            (json{{"id", owner_key_.account_id()}, {"nickname", "Владелец"}, {"is_owner", true}}));
}

TEST_F(ApiTest, VoiceWithoutMediaServerAnswers503AndAnEmptyRoster) {
  const std::string channel = create_channel(owner_);
  EXPECT_EQ(call(api_, Method::post, "/v2/voice/join", owner_, {{"channel_id", channel}}).status,
            503u);
  // A well-formed ticket id. Without a media server, every voice route answers 503 whatever the
  // ticket.
  const std::string ticket(64, 'a');
  for (const auto& [method, path] : std::vector<std::pair<Method, std::string>>{
           {Method::post, "/message"}, {Method::get, "/events"}, {Method::post, "/close"}}) {
    const auto reply = call(api_, method, "/v2/voice/" + ticket + path, owner_, json::object());
    EXPECT_EQ(reply.status, 503u) << path;
    EXPECT_EQ(reply.body["error"], "Голосовой сервер недоступен");
  }
  const auto roster = call(api_, Method::get, "/v2/channels/" + channel + "/voice", owner_);
  // The roster still answers, with an empty member list.
  EXPECT_EQ(roster.body, json({{"members", json::array()}}));
}

TEST_F(ApiTest, RefusesBadChannelNames) {
  // Empty, whitespace only, Unicode spaces only, 65 characters, a control character, and
  // non-string values.
  const json names[] = {"",         "   ", "\t\n", "\u00a0\u2003", std::string(65, 'x'),
                        "a\u0007b", 5,     nullptr};
  for (const json& name : names) {
    EXPECT_EQ(call(api_, Method::post, "/v1/channels", owner_, {{"name", name}}).status, 400u)
        << name;
  }
  EXPECT_EQ(call(api_, Method::post, "/v1/channels", owner_, json::object()).status, 400u);
  // 64 characters is the longest accepted name. The returned channel id has 32 characters.
  EXPECT_EQ(create_channel(owner_, std::string(64, 'x')).size(), 32u);
}

TEST_F(ApiTest, OnlyOwnerOrAdminDeletesChannel) {
  const std::string channel = shared_channel();
  const std::string path = "/v1/channels/" + channel;
  EXPECT_EQ(call(api_, Method::del, path, member_).status, 403u);
  // An outsider gets 404 rather than 403, so the answer does not confirm the channel exists.
  EXPECT_EQ(call(api_, Method::del, path, outsider_).status, 404u);
  // An empty or non-hex id is a 400. A well-formed id of no channel is a 404.
  EXPECT_EQ(call(api_, Method::del, "/v1/channels/", owner_).status, 400u);
  EXPECT_EQ(call(api_, Method::del, "/v1/channels/XYZ", owner_).status, 400u);
  EXPECT_EQ(call(api_, Method::del, "/v1/channels/" + std::string(32, '0'), owner_).status, 404u);
  EXPECT_EQ(call(api_, Method::del, path, owner_).status, 200u);
  // Deleting twice gives 404 the second time.
  EXPECT_EQ(call(api_, Method::del, path, owner_).status, 404u);
  EXPECT_TRUE(call(api_, Method::get, "/v1/channels", member_).body["channels"].empty());

  const std::string other = create_channel(owner_);
  EXPECT_EQ(call(api_, Method::del, "/v1/channels/" + other, admin_).status, 200u);
}

TEST_F(ApiTest, NonMemberReadsNothingOfAChannel) {
  const std::string channel = shared_channel();
  ASSERT_EQ(post(member_, channel, "секрет", "c1").status, 201u);
  const std::string base = "/v1/channels/" + channel;
  // Every read route of the channel, the voice roster included, is closed to non-members.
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
  // The timestamp comes from the ManualClock, which nothing has advanced yet.
  EXPECT_EQ(first.body["created_at"], 1'700'000'000);
  EXPECT_FALSE(first.body.contains("name"));

  // A retry with the same body and client_id returns the stored message with 200. Reusing the id
  // with a different body is a 409.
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
  // The limit is 4096 bytes: 4097 is refused and 4096 accepted below.
  EXPECT_EQ(post(owner_, channel, std::string(4097, 'x'), "a").status, 400u);
  // Control characters are refused, yet CR and LF are accepted further down.
  EXPECT_EQ(post(owner_, channel, "a\u0001b", "a").status, 400u);
  EXPECT_EQ(post(owner_, channel, "x", "").status, 400u);
  EXPECT_EQ(post(owner_, channel, "x", "a b").status, 400u);
  // client_id must be 1 to 64 characters without spaces.
  EXPECT_EQ(post(owner_, channel, "x", std::string(65, 'a')).status, 400u);
  EXPECT_EQ(post(owner_, channel, std::string(4096, 'x'), std::string(64, 'a')).status, 201u);
  EXPECT_EQ(post(owner_, channel, "две\r\nстроки", "b").status, 201u);
}

TEST_F(ApiTest, MessageListGivesNewestWithinLimitOldestFirst) {
  const std::string channel = create_channel(owner_);
  // Each message is a second apart, so the newest and oldest ends are well defined.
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
  // Without a query the limit defaults to 100. Values outside 1..100 or not plain digits give 400.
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
    // For example, limit 3 returns bodies "102", "103" and "104".
    EXPECT_EQ(messages.front()["body"], std::to_string(105 - c.count)) << c.query;
  }
}

TEST_F(ApiTest, InviteUsesMustLieBetweenOneAndThousand) {
  const std::string channel = create_channel(owner_);
  const std::string path = "/v1/channels/" + channel + "/invites";
  // max_uses must be an integer from 1 to 1000. A fraction, a numeric string and null are refused.
  const std::pair<json, unsigned> cases[] = {{0, 400},  {1, 201},   {1000, 201}, {1001, 400},
                                             {-1, 400}, {1.5, 400}, {"5", 400},  {nullptr, 400}};
  for (const auto& [uses, status] : cases) {
    EXPECT_EQ(call(api_, Method::post, path, owner_, {{"max_uses", uses}}).status, status) << uses;
  }
  const auto listed = call(api_, Method::get, path, owner_);
  ASSERT_EQ(listed.status, 200u);
  ASSERT_EQ(listed.body["invites"].size(), 2u);
  // The two accepted invites are listed oldest first, and the listing omits the invite link.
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

  // The single use went to member_, and member_'s repeat did not consume another, so the invite is
  // used up for outsider_.
  EXPECT_EQ(redeem(outsider_, code).status, 410u);
  // A well-formed code of no invite is a 404.
  EXPECT_EQ(redeem(outsider_, std::string(64, 'a')).status, 404u);
  // A code must be exactly 64 hex digits without the link prefix, so "g" characters and the full
  // link are refused.
  const json malformed[] = {
      "", "abc", std::string(63, 'a'), std::string(64, 'g'), "quillmoor://invite/" + code, 42};
  for (const json& bad : malformed) {
    EXPECT_EQ(redeem(outsider_, bad).status, 400u) << bad;
  }
  std::string upper = create_invite(owner_, channel, 1);
  // Upper-case hex is accepted as the same code.
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  EXPECT_EQ(redeem(outsider_, upper).status, 200u);
}

TEST_F(ApiTest, RevokedExpiredAndUsedUpInvitesAreGoneAndUnlisted) {
  const std::string channel = create_channel(owner_);
  const std::string path = "/v1/channels/" + channel + "/invites";
  const std::string revoked = create_invite(owner_, channel, 5);
  const std::string invite_id = call(api_, Method::get, path, owner_).body["invites"][0]["id"];

  EXPECT_EQ(call(api_, Method::get, path, member_).status, 404u);
  EXPECT_EQ(call(api_, Method::del, path + "/" + invite_id, outsider_).status, 404u);
  // A malformed invite id is a 400, not a 404.
  EXPECT_EQ(call(api_, Method::del, path + "/nope", owner_).status, 400u);
  EXPECT_EQ(call(api_, Method::del, path + "/" + invite_id, owner_).status, 200u);
  EXPECT_EQ(call(api_, Method::del, path + "/" + invite_id, owner_).status, 404u);
  EXPECT_TRUE(call(api_, Method::get, path, owner_).body["invites"].empty());
  EXPECT_EQ(redeem(member_, revoked).status, 410u);

  ASSERT_EQ(redeem(member_, create_invite(owner_, channel, 1)).status, 200u);
  // A used-up invite drops out of the listing.
  EXPECT_TRUE(call(api_, Method::get, path, owner_).body["invites"].empty()) << "used up";

  const std::string expiring = create_invite(owner_, channel, 5);
  EXPECT_EQ(call(api_, Method::get, path, owner_).body["invites"].size(), 1u);
  clock_.advance(std::chrono::hours(24 * 7));
  // A week without use ended the sessions as well.
  const std::string outsider = login(api_, outsider_key_);
  EXPECT_EQ(redeem(outsider, expiring).status, 410u);
  EXPECT_TRUE(call(api_, Method::get, path, login(api_, owner_key_)).body["invites"].empty())
      << "expired";
}

TEST_F(ApiTest, MemberInChannelCreatesInvitesOwnerRevokes) {
  const std::string channel = shared_channel();
  const std::string path = "/v1/channels/" + channel + "/invites";
  create_invite(member_, channel, 3);
  const std::string invite_id = call(api_, Method::get, path, owner_).body["invites"][0]["id"];
  // A member may create invites but neither list nor revoke them. The administrator may revoke.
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
  // Removing someone who is not a member gives 404.
  EXPECT_EQ(call(api_, Method::del, members + outsider_key_.account_id(), owner_).status, 404u);
  // Both ids fail the format check and give 400.
  EXPECT_EQ(call(api_, Method::del, members + "qm_" + std::string(64, 'A'), owner_).status, 400u);
  EXPECT_EQ(call(api_, Method::del, members + "bob", owner_).status, 400u);
  // The owner cannot remove itself.
  EXPECT_EQ(call(api_, Method::del, members + owner_id, owner_).status, 400u);

  EXPECT_EQ(call(api_, Method::del, members + member_id, owner_).status, 200u);
  // A removed member loses read access at once.
  EXPECT_EQ(call(api_, Method::get, "/v1/channels/" + channel + "/messages", member_).status, 404u);
  EXPECT_EQ(call(api_, Method::get, "/v1/channels/" + channel + "/members", owner_)
                .body["members"]
                .size(),
            1u);

  ASSERT_EQ(redeem(member_, create_invite(owner_, channel, 1)).status, 200u);
  EXPECT_EQ(call(api_, Method::del, members + member_id, admin_).status, 200u);
}

// Throwaway accounts with the longest nicknames join through one invite of the most uses and
// flood the channel: every list stays readable and the owner stays in charge.
TEST_F(ApiTest, JoinFloodStopsAtTheMemberCapAndEveryListStaysReadable) {
  const std::string nickname = longest_text(kMaxNicknameChars);
  // Longest in both characters and bytes, since each character is a 4-byte emoji.
  ASSERT_EQ(nickname.size(), kMaxNicknameBytes);
  const std::string owner = login(api_, owner_key_, nickname);
  const std::string channel = create_channel(owner, longest_text(kMaxChannelNameChars));
  ASSERT_FALSE(channel.empty());
  ASSERT_EQ(redeem(member_, create_invite(owner, channel, 1)).status, 200u);
  const std::string code = create_invite(member_, channel, 1000);

  // Two seats are already taken, by the owner and member_.
  std::vector<Identity> puppet_keys(kMaxChannelMembers - 2);
  std::vector<std::string> puppets;
  for (const Identity& key : puppet_keys) {
    puppets.push_back(login(api_, key, nickname));
    ASSERT_EQ(redeem(puppets.back(), code).status, 200u) << puppets.size();
  }
  const std::string late = login(api_, Identity(), nickname);
  const auto full = redeem(late, code);
  EXPECT_EQ(full.status, 409u);
  EXPECT_TRUE(full.body["error"].is_string());

  // Each '"' is escaped to two bytes in JSON, so the messages page is as large as the limits
  // allow.
  const std::string body(kMaxMessageBytes, '"');
  for (std::size_t i = 0; i < kMaxMessagesPerPage; ++i) {
    // Each puppet posts once. The same client_id "flood" is accepted because every author differs.
    ASSERT_EQ(post(puppets[i], channel, body, "flood").status, 201u);
  }
  const std::string base = "/v1/channels/" + channel;
  for (const std::string& target :
       {std::string("/v1/channels"), base + "/messages?limit=100", base + "/members",
        base + "/invites", "/v2/channels/" + channel + "/voice"}) {
    EXPECT_LT(reply_bytes(owner, target), kMaxReplyBytes) << target;
  }
  EXPECT_EQ(call(api_, Method::get, base + "/members", owner).body["members"].size(),
            kMaxChannelMembers);

  EXPECT_EQ(call(api_, Method::del, base + "/members/" + puppet_keys[0].account_id(), owner).status,
            200u);
  EXPECT_EQ(redeem(late, code).status, 200u) << "a removal frees a seat";
}

// One member creates invites as fast as the server lets it: the list stays short enough to read
// and "revoke all" (the list, then one removal each) clears it.
TEST_F(ApiTest, InviteFloodIsRateLimitedCappedAndRevocable) {
  const std::string channel = shared_channel();
  const std::string path = "/v1/channels/" + channel + "/invites";
  const auto create = [&](const std::string& token) {
    return call(api_, Method::post, path, token, {{"max_uses", 1000}});
  };
  std::size_t created = 0;
  while (created < kMaxActiveInvites) {
    // Each round creates kMaxInvitesPerMinute invites, sees the next one refused with 409, then
    // moves the clock a minute, until the active cap is reached.
    for (std::size_t i = 0; i < kMaxInvitesPerMinute; ++i, ++created) {
      ASSERT_EQ(create(member_).status, 201u) << created;
    }
    const auto too_fast = create(member_);
    EXPECT_EQ(too_fast.status, 409u) << created;
    EXPECT_TRUE(too_fast.body["error"].is_string());
    clock_.advance(std::chrono::seconds(60));
  }
  // The active cap holds for the owner as well as for the member who filled it.
  for (const std::string* token : {&member_, &owner_}) {
    const auto capped = create(*token);
    EXPECT_EQ(capped.status, 409u);
    EXPECT_TRUE(capped.body["error"].is_string());
  }

  EXPECT_LT(reply_bytes(owner_, path), kMaxReplyBytes);
  const json invites = call(api_, Method::get, path, owner_).body["invites"];
  ASSERT_EQ(invites.size(), kMaxActiveInvites);
  for (const json& invite : invites) {
    ASSERT_EQ(call(api_, Method::del, path + "/" + invite["id"].get<std::string>(), owner_).status,
              200u);
  }
  EXPECT_TRUE(call(api_, Method::get, path, owner_).body["invites"].empty());
  // Once all are revoked, creation works again.
  EXPECT_EQ(create(member_).status, 201u);
}

// Administrators list every channel, so channels are bounded per account and on the server.
TEST_F(ApiTest, ChannelListsStayReadableAtTheChannelCaps) {
  const std::string name = longest_text(kMaxChannelNameChars);
  std::vector<std::string> founders;
  // Each founder creates kMaxChannelsPerUser channels, and the next is refused, until kMaxChannels
  // exist across all founders.
  while (founders.size() * kMaxChannelsPerUser < kMaxChannels) {
    founders.push_back(login(api_, Identity()));
    for (std::size_t i = 0; i < kMaxChannelsPerUser; ++i) {
      ASSERT_EQ(call(api_, Method::post, "/v1/channels", founders.back(), {{"name", name}}).status,
                201u);
    }
    const auto own_cap = call(api_, Method::post, "/v1/channels", founders.back(), {{"name", "x"}});
    EXPECT_EQ(own_cap.status, 409u);
    EXPECT_TRUE(own_cap.body["error"].is_string());
  }
  // The server cap refuses owner_ even though owner_ has no channels.
  const auto server_cap = call(api_, Method::post, "/v1/channels", owner_, {{"name", "x"}});
  EXPECT_EQ(server_cap.status, 409u);
  EXPECT_TRUE(server_cap.body["error"].is_string());

  const auto all = call(api_, Method::get, "/v1/channels", admin_);
  EXPECT_EQ(all.body["channels"].size(), kMaxChannels);
  EXPECT_LT(reply_bytes(admin_, "/v1/channels"), kMaxReplyBytes);
  EXPECT_LT(reply_bytes(founders[0], "/v1/channels"), kMaxReplyBytes);

  // An account in as many channels as allowed cannot join one more either.
  const std::string other = all.body["channels"][kMaxChannelsPerUser]["id"];
  // founders[0] is already at the per-user limit, so joining another channel is a 409.
  const auto joined = redeem(founders[0], create_invite(founders[1], other, 1));
  EXPECT_EQ(joined.status, 409u);
  EXPECT_TRUE(joined.body["error"].is_string());
}

// Each user's revision moves for the changes that user can see and for no others, and a held
// poll learns of exactly those changes.
TEST_F(ApiTest, ChangesAdvanceOnlyTheRevisionsOfThoseWhoSeeThem) {
  const std::string channel = shared_channel();
  const std::string elsewhere = create_channel(outsider_);
  const std::string elsewhere_invite = create_invite(outsider_, elsewhere, 5);
  const Identity* const keys[] = {&owner_key_, &member_key_, &outsider_key_, &admin_key_};
  const std::string* const tokens[] = {&owner_, &member_, &outsider_, &admin_};
  // Bit i stands for keys[i] and tokens[i].
  enum Who { kOwner = 1, kMember = 2, kOutsider = 4, kAdmin = 8 };

  struct Step {
    const char* name;
    std::function<unsigned()> act;  // gives the status
    unsigned status;
    int sees;
  };
  // Steps whose sees is 0 must move no one's revision, not even the actor's own.
  const Step steps[] = {
      {"post in the shared channel", [&] { return post(member_, channel, "раз", "a").status; }, 201,
       kOwner | kMember | kAdmin},
      {"post elsewhere", [&] { return post(outsider_, elsewhere, "два", "a").status; }, 201,
       kOutsider | kAdmin},
      {"repeated post", [&] { return post(member_, channel, "раз", "a").status; }, 200, 0},
      {"refused post", [&] { return post(member_, channel, "", "b").status; }, 400, 0},
      {"new invite",
       [&] {
         return call(api_, Method::post, "/v1/channels/" + channel + "/invites", member_,
                     {{"max_uses", 1}})
             .status;
       },
       201, 0},
      {"new nickname", [&] { return login(api_, member_key_, "Новое имя").empty() ? 0u : 200u; },
       200, kOwner | kMember | kAdmin},
      {"member removed",
       [&] {
         return call(api_, Method::del,
                     "/v1/channels/" + channel + "/members/" + member_key_.account_id(), owner_)
             .status;
       },
       200, kOwner | kMember | kAdmin},
      {"member joins elsewhere", [&] { return redeem(member_, elsewhere_invite).status; }, 200,
       kOutsider | kMember | kAdmin},
      {"channel deleted",
       [&] { return call(api_, Method::del, "/v1/channels/" + elsewhere, outsider_).status; }, 200,
       kOutsider | kMember | kAdmin},
      {"channel created", [&] { return create_channel(owner_).empty() ? 0u : 201u; }, 201,
       kOwner | kAdmin},
  };
  for (const Step& step : steps) {
    // Each user's poll as the server would hold it before the step.
    std::uint64_t before[4];
    EventWait polls[4];
    for (int i = 0; i < 4; ++i) {
      before[i] = api_.revision(keys[i]->account_id());
      const Reply poll = api_.handle({.method = Method::get,
                                      .target = "/v1/events?after=" + std::to_string(before[i]),
                                      .authorization = "Bearer " + *tokens[i]});
      ASSERT_TRUE(std::holds_alternative<EventWait>(poll)) << step.name << ": user " << i;
      polls[i] = std::get<EventWait>(poll);
    }
    ASSERT_EQ(step.act(), step.status) << step.name;
    for (int i = 0; i < 4; ++i) {
      const bool advanced = (step.sees & (1 << i)) != 0;
      const std::uint64_t after = api_.revision(keys[i]->account_id());
      if (advanced) {
        EXPECT_GT(after, before[i]) << step.name << ": user " << i;
      } else {
        EXPECT_EQ(after, before[i]) << step.name << ": user " << i;
      }
      EXPECT_EQ(sees(polls[i], api_.last_change()), advanced)
          << step.name << ": poll of user " << i;
    }
  }
}

TEST_F(ApiTest, EventsPollAnswersAtOnceUnlessTheRevisionIsCurrent) {
  const std::string channel = create_channel(owner_);
  const std::uint64_t revision = api_.revision(owner_key_.account_id());
  ASSERT_GT(revision, 0u);
  // With a stale revision, the poll answers at once with the current revision instead of being
  // held.
  const auto stale = call(api_, Method::get, "/v1/events?after=0", owner_);
  EXPECT_EQ(stale.status, 200u);
  EXPECT_EQ(stale.body, (json{{"revision", revision}}));

  const Reply poll = api_.handle({.method = Method::get,
                                  .target = "/v1/events?after=" + std::to_string(revision),
                                  .authorization = "Bearer " + owner_});
  // At the current revision, the poll is returned as an EventWait for the server to hold, carrying
  // the revision and the user.
  ASSERT_TRUE(std::holds_alternative<EventWait>(poll));
  EXPECT_EQ(std::get<EventWait>(poll).after, revision);
  EXPECT_EQ(std::get<EventWait>(poll).user_id, owner_key_.account_id());
  ASSERT_EQ(post(owner_, channel, "новое", "n").status, 201u);
  EXPECT_EQ(json::parse(api_.revision_reply(owner_key_.account_id()).body),
            (json{{"revision", api_.revision(owner_key_.account_id())}}));
  EXPECT_GT(api_.revision(owner_key_.account_id()), revision);

  // Missing, empty and negative values are refused, and so is 2^64, which does not fit in 64 bits.
  for (const char* bad : {"/v1/events", "/v1/events?after=", "/v1/events?after=-1",
                          "/v1/events?after=18446744073709551616"}) {
    EXPECT_EQ(call(api_, Method::get, bad, owner_).status, 400u) << bad;
  }
  // A request without a token gets 401.
  EXPECT_EQ(call(api_, Method::get, "/v1/events?after=0", "").status, 401u);
}

TEST(StoreFileTest, KeepsDataAndRevisionAcrossReopening) {
  // The process id keeps concurrent test runs from sharing a file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("devserver-store-" + std::to_string(::getpid()) + ".sqlite");
  ManualClock clock;
  const Identity owner;
  const Settings settings{.origin = "http://127.0.0.1:8080"};
  std::uint64_t revision = 0;
  {
    // Each scope closes its store before the next one reopens the same file.
    Store store = Store::open(path.string()).value();
    Api api(store, settings, clock.clock());
    const std::string token = login(api, owner);
    ASSERT_EQ(call(api, Method::post, "/v1/channels", token, {{"name", "Навсегда"}}).status, 201u);
    revision = api.revision(owner.account_id());
  }
  {
    Store store = Store::open(path.string()).value();
    Api api(store, settings, clock.clock());
    EXPECT_EQ(api.revision(owner.account_id()), revision);
    const auto channels = call(api, Method::get, "/v1/channels", login(api, owner));
    ASSERT_EQ(channels.body["channels"].size(), 1u);
    EXPECT_EQ(channels.body["channels"][0]["name"], "Навсегда");
  }
  // SQLite's write-ahead log and shared-memory side files are removed along with the database.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(path.string() + suffix);
  }
  // Opening a file in a directory that does not exist fails instead of creating it.
  EXPECT_FALSE(Store::open("/nonexistent-dir/db.sqlite").has_value());
}

TEST_F(ApiTest, AnswersUnknownRequestsWithJsonErrors) {
  struct Case {
    Method method;
    std::string target;
    std::string body;
    unsigned status;
  };
  // Unknown paths give 404, a wrong method 405, and a malformed target, malformed JSON, trailing
  // data or invalid UTF-8 give 400. A body over kMaxBodyBytes gives 413.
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
      // Nested deeper than any client reads, and a value that a NUL byte would end early.
      {Method::post, "/v1/channels", std::string(128, '[') + std::string(128, ']'), 400},
      {Method::post, "/v1/channels", std::string("{\"name\":\"a\"}\0{}", 15), 400},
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
