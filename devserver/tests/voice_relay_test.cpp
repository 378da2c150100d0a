/*
 * Integration tests for the voice relay, run against a real Janus process and a running dev
 * server. The fixture starts both, logs in an owner and a member, and has the owner create a
 * channel that the member joins through a one-use invite. Each test first calls join, which stores
 * the ticket, and then sends messages under that ticket's room path. Change is observed by reading
 * a revision, acting, and then waiting for that revision to move, after which the roster or
 * Janus's participant list is checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "janus_fixture.h"

namespace qm::devserver {
namespace {

using nlohmann::json;
using testing::HttpReply;
using testing::Identity;
using testing::JanusProcess;
using testing::RunningServer;

// An offer Janus accepts and answers. Nothing ever connects to it: the server tests need a
// publisher in the room, not media.
const std::string kOffer =
    "v=0\r\n"
    "o=- 4611731400430051336 2 IN IP4 127.0.0.2\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=group:BUNDLE 0\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtcp:9 IN IP4 0.0.0.0\r\n"
    "a=ice-ufrag:quil\r\n"
    "a=ice-pwd:quillmoorquillmoorquillm\r\n"
    "a=fingerprint:sha-256 "
    "0F:74:31:25:CB:A2:13:EC:28:6F:6D:2C:61:FF:5D:C2:BC:B9:DB:3D:98:14:8D:1A:BB:EA:33:0C:A4:60:"
    "A8:8E\r\n"
    "a=setup:actpass\r\n"
    "a=mid:0\r\n"
    "a=sendonly\r\n"
    "a=rtcp-mux\r\n"
    "a=rtpmap:111 opus/48000/2\r\n"
    "a=fmtp:111 minptime=10;useinbandfec=1\r\n"
    "a=ssrc:1001 cname:quillmoor\r\n";

// One logged-in user: the session token, the account id and the last successful join reply. The
// reply's "ticket" field names the voice room paths.
struct Voice {
  std::string token;
  std::string account;
  json ticket;

  // Until join succeeds, the ticket is null and value() falls back to "", which gives a path such
  // as "/v2/voice//events".
  [[nodiscard]] std::string room_path(std::string_view endpoint) const {
    return "/v2/voice/" + ticket.value("ticket", "") + std::string(endpoint);
  }
};

class VoiceRelayTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so janus_ already has its URL and admin key. Any
  // tweaks passed in by a subclass are kept, and only these two fields are overwritten.
  explicit VoiceRelayTest(VoiceOptions tweaks = {}) {
    tweaks.janus_url = janus_.url();
    tweaks.admin_key = janus_.admin_key();
    ServerOptions options;
    options.voice = tweaks;
    server_ = std::make_unique<RunningServer>(options);
    // Both users exist before the channel does, so the owner can create it and the member can
    // redeem its invite.
    owner_ = user(owner_key_, "Владелец");
    member_ = user(member_key_, "Участник");
    channel_ = server_->request("POST", "/v1/channels", owner_.token, {{"name", "Голос"}})
                   .body.value("id", "");
    const auto invite = server_->request("POST", "/v1/channels/" + channel_ + "/invites",
                                         owner_.token, {{"max_uses", 1}});
    const std::string url = invite.body.value("url", "");
    // The invite token is the last path segment of the returned URL. For example, "…/invite/abc"
    // gives "abc".
    server_->request("POST", "/v1/invites/redeem", member_.token,
                     {{"token", url.substr(url.rfind('/') + 1)}});
  }

  Voice user(const Identity& key, std::string_view nickname) {
    // The ticket starts as null and is filled only by join.
    return {server_->login(key, nickname), key.account_id(), nullptr};
  }

  HttpReply join(Voice& who) {
    auto reply = server_->request("POST", "/v2/voice/join", who.token, {{"channel_id", channel_}});
    // A refused join leaves any earlier ticket in place.
    if (reply.status == 200) who.ticket = reply.body;
    return reply;
  }

  HttpReply send(const Voice& who, const json& message) {
    return server_->request("POST", who.room_path("/message"), who.token, message);
  }

  HttpReply publish(const Voice& who) {
    return send(who, {{"target", "publisher"},
                      {"body", {{"request", "joinandconfigure"}}},
                      {"jsep", {{"type", "offer"}, {"sdp", kOffer}}}});
  }

  // Read with the member's token, so the listing still works after the owner's session or ticket
  // is gone.
  json roster() {
    return server_->request("GET", "/v2/channels/" + channel_ + "/voice", member_.token)
        .body["members"];
  }

  std::uint64_t revision(const Voice& who) {
    // The after value is the largest 64-bit number, and only the reply's revision field is used.
    return server_->request("GET", "/v1/events?after=18446744073709551615", who.token)
        .body["revision"];
  }

  // Returns once `who`'s revision has moved past `after`.
  void wait_for_change(const Voice& who, std::uint64_t after) {
    server_->request("GET", "/v1/events?after=" + std::to_string(after), who.token);
  }

  // Polls `who`'s voice events until one satisfies `wanted`.
  json poll_until(const Voice& who, const std::function<bool(const json&)>& wanted) {
    // Gives up after 50 polls. A failed or non-array reply stops at once with null, and the
    // EXPECTs record why.
    for (int i = 0; i < 50; ++i) {
      const auto reply = server_->request("GET", who.room_path("/events"), who.token);
      EXPECT_EQ(reply.status, 200u) << reply.body;
      EXPECT_TRUE(reply.body.is_array()) << reply.body;
      if (reply.status != 200 || !reply.body.is_array()) return nullptr;
      for (const json& event : reply.body) {
        if (wanted(event)) return event;
      }
    }
    return nullptr;
  }

  JanusProcess janus_;
  std::unique_ptr<RunningServer> server_;
  Identity owner_key_;
  Identity member_key_;
  Voice owner_;
  Voice member_;
  std::string channel_;
};

// Events without plugindata give an empty object, so value() lookups on them fall back to their
// defaults instead of throwing.
json data_of(const json& event) {
  return event.contains("plugindata") ? event["plugindata"]["data"] : json::object();
}

TEST_F(VoiceRelayTest, JoinPublishMuteAndCloseFollowTheRosterAndTheRevision) {
  ASSERT_EQ(join(owner_).status, 200u);
  for (const char* key : {"room_id", "publisher_handle", "subscriber_handle", "feed_id"}) {
    EXPECT_GT(owner_.ticket[key].get<std::uint64_t>(), 0u) << key;
  }
  // A ticket is 64 characters long, the same length as the all-zero ticket used further down.
  EXPECT_EQ(owner_.ticket["ticket"].get<std::string>().size(), 64u);
  // Joining alone does not list a user; only publishing does.
  EXPECT_EQ(roster(), json::array()) << "listed before the publisher joined";

  // The revision is taken before publishing, so wait_for_change returns once the publish has been
  // reflected.
  std::uint64_t seen = revision(member_);
  const auto published = publish(owner_);
  ASSERT_EQ(published.status, 200u);
  EXPECT_EQ(data_of(published.body)["videoroom"], "joined") << published.body;
  EXPECT_EQ(published.body["jsep"]["type"], "answer");
  EXPECT_EQ(published.body["sender"], owner_.ticket["publisher_handle"]);
  wait_for_change(member_, seen);
  EXPECT_EQ(roster(), json::parse(R"([{"id":")" + owner_.account +
                                  R"(","nickname":"Владелец","muted":false,"individual":true}])"));

  // Janus knows each publisher by the feed id and account id the server put in.
  ASSERT_EQ(join(member_).status, 200u);
  EXPECT_EQ(member_.ticket["room_id"], owner_.ticket["room_id"]);
  ASSERT_EQ(publish(member_).status, 200u);
  // Each feed id maps to the account that owns it, which shows that the server, not the client,
  // chose both values.
  EXPECT_EQ(janus_.participants(owner_.ticket["room_id"]),
            (std::map<std::uint64_t, std::string>{{owner_.ticket["feed_id"], owner_.account},
                                                  {member_.ticket["feed_id"], member_.account}}));

  seen = revision(member_);
  const auto muted = send(
      owner_, {{"target", "publisher"}, {"body", {{"request", "configure"}, {"audio", false}}}});
  ASSERT_EQ(muted.status, 200u);
  EXPECT_EQ(data_of(muted.body)["configured"], "ok") << muted.body;
  wait_for_change(member_, seen);
  EXPECT_EQ(roster()[0]["muted"], true);

  // A ticket answers only its owner, and a closed one says so.
  EXPECT_EQ(server_->request("GET", owner_.room_path("/events"), member_.token).status, 404u);
  // A well-formed ticket that was never issued gives 404, which is unlike a closed ticket's 410.
  EXPECT_EQ(server_
                ->request("POST", "/v2/voice/" + std::string(64, '0') + "/close", owner_.token,
                          json::object())
                .status,
            404u);
  seen = revision(member_);
  EXPECT_EQ(
      server_->request("POST", owner_.room_path("/close"), owner_.token, json::object()).status,
      200u);
  wait_for_change(member_, seen);
  EXPECT_EQ(roster().size(), 1u);
  EXPECT_EQ(roster()[0]["id"], member_.account);
  EXPECT_EQ(
      server_->request("POST", owner_.room_path("/close"), owner_.token, json::object()).status,
      410u);
  // After close, both a repeated close and a poll answer 410.
  EXPECT_EQ(server_->request("GET", owner_.room_path("/events"), owner_.token).status, 410u);

  const json left = poll_until(member_, [&](const json& event) {
    const json data = data_of(event);
    return data.value("leaving", json()) == owner_.ticket["feed_id"] ||
           data.value("unpublished", json()) == owner_.ticket["feed_id"];
  });
  EXPECT_FALSE(left.is_null()) << "the other publisher never heard of the close";

  // A newer join replaces the older ticket.
  const Voice before = member_;
  // The copy in before keeps the first ticket, so it can be polled after the new join replaces it.
  ASSERT_EQ(join(member_).status, 200u);
  EXPECT_EQ(server_->request("GET", before.room_path("/events"), member_.token).status, 410u);
}

TEST_F(VoiceRelayTest, RefusedMessagesAnswer400AndNeverReachJanus) {
  ASSERT_EQ(join(owner_).status, 200u);
  ASSERT_EQ(publish(owner_).status, 200u);
  const std::uint64_t room = owner_.ticket["room_id"];
  const std::uint64_t feed = owner_.ticket["feed_id"];
  // Each of these is refused by the server. If kick, destroy or unpublish had been forwarded, the
  // owner would be missing from the participant check at the end.
  const json refused[] = {
      {{"target", "publisher"}, {"body", {{"request", "kick"}, {"room", room}, {"id", feed}}}},
      {{"target", "publisher"}, {"body", {{"request", "destroy"}, {"room", room}}}},
      {{"target", "publisher"}, {"body", {{"request", "unpublish"}}}},
      {{"target", "subscriber"},
       {"body",
        {{"request", "update"}, {"subscribe", json::array()}, {"unsubscribe", json::array()}}}},
  };
  for (const json& message : refused) {
    const auto reply = send(owner_, message);
    EXPECT_EQ(reply.status, 400u) << message;
    EXPECT_TRUE(reply.body["error"].is_string());
  }
  // One byte over the limit. The body goes out as raw text through http_request, so the size is
  // exact and not reshaped by JSON encoding.
  const std::string oversized(kMaxVoiceMessageBytes + 1, ' ');
  EXPECT_EQ(testing::http_request(server_->port(), "POST", owner_.room_path("/message"),
                                  owner_.token, nullptr, oversized)
                .status,
            413u);
  // The room still holds exactly the owner, so none of the refused messages changed Janus's state.
  EXPECT_EQ(janus_.participants(room),
            (std::map<std::uint64_t, std::string>{{feed, owner_.account}}));
}

TEST_F(VoiceRelayTest, LogoutReleasesTheJanusSessions) {
  ASSERT_EQ(join(owner_).status, 200u);
  ASSERT_EQ(publish(owner_).status, 200u);
  ASSERT_EQ(join(member_).status, 200u);
  ASSERT_EQ(publish(member_).status, 200u);
  const std::uint64_t room = owner_.ticket["room_id"];
  // Both publishers must be present before logout, so the check after it shows that only the
  // owner's session was released.
  ASSERT_EQ(janus_.participants(room)->size(), 2u);

  ASSERT_EQ(server_->request("POST", "/v1/auth/logout", owner_.token, json::object()).status, 200u);
  // The roster shrinks as soon as the logout request has returned, with no wait on the revision.
  EXPECT_EQ(roster().size(), 1u);
  const json left = poll_until(member_, [&](const json& event) {
    return data_of(event).value("leaving", json()) == owner_.ticket["feed_id"];
  });
  ASSERT_FALSE(left.is_null());
  EXPECT_EQ(janus_.participants(room),
            (std::map<std::uint64_t, std::string>{{member_.ticket["feed_id"], member_.account}}));
}

TEST_F(VoiceRelayTest, JanusGoneMakesTheTicketLostAndARestartedJanusGetsItsRoomAgain) {
  ASSERT_EQ(join(owner_).status, 200u);
  ASSERT_EQ(publish(owner_).status, 200u);
  janus_.kill_now();
  const auto polled = server_->request("GET", owner_.room_path("/events"), owner_.token);
  // Once Janus is gone, polling answers 502 with this error text, and so does sending a message.
  EXPECT_EQ(polled.status, 502u);
  EXPECT_EQ(polled.body["error"], "Медиасервер недоступен");
  EXPECT_EQ(send(owner_,
                 {{"target", "publisher"}, {"body", {{"request", "configure"}, {"audio", false}}}})
                .status,
            502u);
  EXPECT_EQ(roster(), json::array());
  // Closing a lost ticket still succeeds, unlike closing an already closed one, which gives 410.
  EXPECT_EQ(
      server_->request("POST", owner_.room_path("/close"), owner_.token, json::object()).status,
      200u);

  // After a restart, a new join and publish work again and the room lists only the fresh feed.
  janus_.start();
  ASSERT_EQ(join(owner_).status, 200u);
  ASSERT_EQ(publish(owner_).status, 200u);
  EXPECT_EQ(janus_.participants(owner_.ticket["room_id"]),
            (std::map<std::uint64_t, std::string>{{owner_.ticket["feed_id"], owner_.account}}));
}

class ShortWaitVoiceRelayTest : public VoiceRelayTest {
 protected:
  ShortWaitVoiceRelayTest() : VoiceRelayTest(short_waits()) {}

  static VoiceOptions short_waits() {
    VoiceOptions options;
    // Polls with no events come back after about 1 ms, so the draining loop below does not hang.
    options.events_wait = std::chrono::milliseconds(1);
    // A ticket left unpolled for 2 s is dropped, which removes its owner from the roster.
    options.unpolled_limit = std::chrono::seconds(2);
    return options;
  }
};

TEST_F(ShortWaitVoiceRelayTest, EmptyPollsAnswerAndAnUnpolledTicketIsLost) {
  ASSERT_EQ(join(owner_).status, 200u);
  ASSERT_EQ(publish(owner_).status, 200u);
  // Drain whatever Janus said since; then a poll with nothing to give answers [].
  HttpReply polled;
  // Keeps polling until a reply is empty. Each poll also counts as polling for the unpolled limit.
  do {
    polled = server_->request("GET", owner_.room_path("/events"), owner_.token);
    ASSERT_EQ(polled.status, 200u);
  } while (!polled.body.empty());
  EXPECT_EQ(polled.body, json::array());

  const std::uint64_t seen = revision(member_);
  ASSERT_EQ(roster().size(), 1u);
  wait_for_change(member_, seen);  // the ticket is lost once nobody polled it for 2 s
  EXPECT_EQ(roster(), json::array());
  EXPECT_EQ(server_->request("GET", owner_.room_path("/events"), owner_.token).status, 502u);
}

}  // namespace
}  // namespace qm::devserver
