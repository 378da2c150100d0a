/*
 * Tests the voice signalling checks. parse_voice_message takes a client's JSON text and accepts
 * only certain request shapes for each handle. janus_message turns an accepted message into the
 * body and jsep to forward, filling in room, feed, display name and private id from VoiceIdentity
 * instead of from the client. The last test covers voice::EventQueue, whose replies are JSON
 * arrays limited by event count and by bytes, and whose queue is bounded.
 */
#include "devserver/voice_message.h"

#include <gtest/gtest.h>

#include <string>

#include "voice/event_queue.h"

namespace qm::devserver {
namespace {

using nlohmann::json;

const json kOffer{{"type", "offer"}, {"sdp", "v=0\r\n"}};
const json kAnswer{{"type", "answer"}, {"sdp", "v=0\r\n"}};

// jsep is left out when null, as a client without an SDP would send the message.
json message(std::string target, json body, json jsep = nullptr) {
  json m{{"target", std::move(target)}, {"body", std::move(body)}};
  if (!jsep.is_null()) m["jsep"] = std::move(jsep);
  return m;
}

TEST(VoiceMessage, RefusesEverythingOutsideTheWhitelist) {
  const json feed{{"feed", 7}};
  const std::string long_sdp(kMaxVoiceSdpBytes + 1, 'x');
  // Each entry breaks an accepted shape in one way: a forbidden request, the wrong handle, a
  // missing or wrong jsep, a field the server fills in itself, an extra jsep key, an SDP of
  // kMaxVoiceSdpBytes + 1, a bad configure, an empty, negative, extended or 16-entry stream list,
  // a start without an answer, a trickle, an unknown target, an extra top-level key or a
  // non-object.
  const json refused[] = {
      message("publisher", {{"request", "kick"}, {"id", 7}}),
      message("publisher", {{"request", "destroy"}, {"room", 1}}),
      message("publisher", {{"request", "rtp_forward"}}),
      message("publisher", {{"request", "listparticipants"}}),
      message("subscriber", {{"request", "joinandconfigure"}}, kOffer),  // wrong handle
      message("publisher", {{"request", "joinandconfigure"}}),           // offer missing
      message("publisher", {{"request", "joinandconfigure"}}, kAnswer),  // wrong type
      message("publisher", {{"request", "joinandconfigure"}, {"display", "qm_x"}}, kOffer),
      message("publisher", {{"request", "joinandconfigure"}, {"room", 1}}, kOffer),
      message("publisher", {{"request", "joinandconfigure"}, {"id", 1}}, kOffer),
      message("publisher", {{"request", "joinandconfigure"}},
              {{"type", "offer"}, {"sdp", "v=0"}, {"trickle", true}}),
      message("publisher", {{"request", "joinandconfigure"}},
              {{"type", "offer"}, {"sdp", long_sdp}}),
      message("publisher", {{"request", "configure"}}),
      message("publisher", {{"request", "configure"}, {"audio", 0}}),
      message("publisher", {{"request", "configure"}, {"audio", false}}, kOffer),
      message("publisher", {{"request", "configure"}, {"audio", false}, {"video", true}}),
      message("subscriber", {{"request", "join"}, {"streams", json::array()}}),
      message("subscriber", {{"request", "join"}, {"streams", json::array({{{"feed", -1}}})}}),
      message("subscriber",
              {{"request", "join"}, {"streams", json::array({{{"feed", 7}, {"mid", "0"}}})}}),
      message("subscriber", {{"request", "join"}, {"streams", json(16, feed)}}),
      message("subscriber", {{"request", "join"}, {"streams", {feed}}, {"private_id", 5}}),
      message(
          "subscriber",
          {{"request", "update"}, {"subscribe", json::array()}, {"unsubscribe", json::array()}}),
      message("subscriber", {{"request", "update"}, {"subscribe", json(16, feed)}}),
      message("subscriber", {{"request", "start"}}),
      message("subscriber", {{"request", "start"}}, kOffer),
      message("subscriber", {{"request", "trickle"}}),
      message("nobody", {{"request", "configure"}, {"audio", true}}),
      {{"target", "publisher"},
       {"body", {{"request", "configure"}, {"audio", true}}},
       {"extra", 1}},
      json::array(),
  };
  // Each must be refused, and the message is printed when one is accepted.
  for (const json& body : refused) {
    EXPECT_FALSE(parse_voice_message(body.dump())) << body;
  }
  // Text that is not valid JSON is refused too, rather than throwing.
  EXPECT_FALSE(parse_voice_message("{"));
}

TEST(VoiceMessage, ServerPutsInRoomFeedAndAccount) {
  const VoiceIdentity identity{
      .room_id = 11, .feed_id = 22, .account_id = "qm_me", .private_id = 33};

  const auto publish =
      parse_voice_message(message("publisher", {{"request", "joinandconfigure"}}, kOffer).dump());
  ASSERT_TRUE(publish);
  // The client sent only the request and the offer; room 11, feed 22 and account qm_me come from
  // the identity, and audio on with video off is added.
  const JanusMessage joined = janus_message(*publish, identity);
  EXPECT_EQ(joined.body, json({{"request", "joinandconfigure"},
                               {"room", 11},
                               {"ptype", "publisher"},
                               {"id", 22},
                               {"display", "qm_me"},
                               {"metadata", {{"user_id", "qm_me"}}},
                               {"audio", true},
                               {"video", false}}));
  EXPECT_EQ(joined.jsep, kOffer);

  const auto subscribe = parse_voice_message(
      message("subscriber", {{"request", "join"}, {"streams", {{{"feed", 5}}, {{"feed", 6}}}}})
          .dump());
  ASSERT_TRUE(subscribe);
  // The stream list is passed through as sent, while private_id 33 comes from the identity.
  EXPECT_EQ(janus_message(*subscribe, identity).body,
            json({{"request", "join"},
                  {"room", 11},
                  {"ptype", "subscriber"},
                  {"streams", {{{"feed", 5}}, {{"feed", 6}}}},
                  {"private_id", 33}}));

  const auto mute = parse_voice_message(
      message("publisher", {{"request", "configure"}, {"audio", false}}).dump());
  ASSERT_TRUE(mute);
  EXPECT_EQ(janus_message(*mute, identity).body,
            json({{"request", "configure"}, {"audio", false}}));
  // A configure without an SDP forwards no jsep.
  EXPECT_FALSE(janus_message(*mute, identity).jsep);

  const auto start =
      parse_voice_message(message("subscriber", {{"request", "start"}}, kAnswer).dump());
  ASSERT_TRUE(start);
  // A subscriber's start is accepted with an answer and forwards it unchanged.
  EXPECT_EQ(janus_message(*start, identity).jsep, kAnswer);
}

TEST(VoiceMessage, UpdateLeavesOutAnEmptyList) {
  const VoiceIdentity identity{.room_id = 1, .feed_id = 2, .account_id = "qm_me"};
  const auto update = parse_voice_message(message("subscriber", {{"request", "update"},
                                                                 {"subscribe", json::array()},
                                                                 {"unsubscribe", {{{"feed", 9}}}}})
                                              .dump());
  ASSERT_TRUE(update);
  // The empty subscribe list is dropped, and the non-empty unsubscribe list is kept.
  EXPECT_EQ(janus_message(*update, identity).body,
            json({{"request", "update"}, {"unsubscribe", {{{"feed", 9}}}}}));
}

TEST(VoiceEventQueue, RepliesStayWithinTheirLimitsAndTheQueueIsBounded) {
  voice::EventQueue queue;
  // An empty queue gives an empty JSON array, not empty text.
  EXPECT_EQ(queue.take_reply(), "[]");

  // 70 pushes are split into a first reply of kMaxReplyEvents and a second of 6, which holds when
  // kMaxReplyEvents is 64.
  for (int i = 0; i < 70; ++i) ASSERT_TRUE(queue.push(json{{"n", i}}.dump()));
  EXPECT_EQ(json::parse(queue.take_reply()).size(), voice::EventQueue::kMaxReplyEvents);
  EXPECT_EQ(json::parse(queue.take_reply()).size(), 6u);

  // Three events of 100 KiB: two fit into 256 KiB, the third waits for the next reply.
  const std::string big = json{{"sdp", std::string(100 * 1024, 'x')}}.dump();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.push(big));
  const std::string first = queue.take_reply();
  EXPECT_LE(first.size(), voice::EventQueue::kMaxReplyBytes);
  EXPECT_EQ(json::parse(first).size(), 2u);
  EXPECT_EQ(json::parse(queue.take_reply()).size(), 1u);

  // A single event as large as the whole reply limit is refused when it is pushed.
  EXPECT_FALSE(queue.push(std::string(voice::EventQueue::kMaxReplyBytes, 'x')));
  // The earlier replies emptied the queue, so it accepts exactly kMaxEvents more, and the next
  // push is refused.
  for (std::size_t i = 0; i < voice::EventQueue::kMaxEvents; ++i) ASSERT_TRUE(queue.push("{}"));
  EXPECT_FALSE(queue.push("{}"));
}

}  // namespace
}  // namespace qm::devserver
