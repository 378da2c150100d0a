/*
 * Table-driven test of check_voice_reply: each case parses a JSON reply and expects it either to
 * pass or to fail as a Server error with an exact text. The cases pin which markers fail a reply
 * and which reason wins when several are present. They also cover the generic text when no reason
 * is a string, and failures found inside nested arrays at any depth. Separate tests check that a
 * long reason is kept whole and that as_event_list returns pointers into the parsed array.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "voice/signaling/voice_request.h"

namespace qm::voice {
namespace {

struct ReplyCase {
  const char* name;
  const char* json;
  std::optional<std::string> failure;  // the Server text, or nullopt when the reply passes
};

// The text failure_reason falls back to when no reason member is a string.
constexpr const char* kClosed = "Голосовое соединение закрыто сервером";

class CheckVoiceReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(CheckVoiceReply, PassesOrFailsWithTheReason) {
  const auto& param = GetParam();
  auto reply = readers::parse_json(param.json);
  // A case whose JSON fails to parse is a broken case, not a failed check.
  ASSERT_TRUE(reply);
  auto checked = check_voice_reply(*reply);
  if (!param.failure) {
    EXPECT_TRUE(checked) << describe_voice_error(checked.error());
    return;
  }
  ASSERT_FALSE(checked);
  // Every failing case must come back as the Server kind.
  EXPECT_EQ(checked.error().kind(), VoiceError::Kind::server);
  EXPECT_EQ(checked.error().text(), *param.failure);
}

// Test names come from the name field, so each must be a unique valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckVoiceReply,
    ::testing::Values(
        ReplyCase{"empty_object", "{}", std::nullopt}, ReplyCase{"empty_array", "[]", std::nullopt},
        ReplyCase{"scalars", "[1, \"x\", true, null]", std::nullopt},
        ReplyCase{"other_janus_kind", R"({"janus":"event","reason":"ignored"})", std::nullopt},
        ReplyCase{"hangup_with_reason", R"({"janus":"hangup","reason":"ICE failed"})",
                  "ICE failed"},
        ReplyCase{"timeout_without_reason", R"({"janus":"timeout"})", kClosed},
        ReplyCase{
            "second_element_fails",
            R"([{"janus":"ack"},{"janus":"error","error":{"code":458,"reason":"No such session"}}])",
            "No such session"},
        // An element that is an array is a reply of its own, at any depth.
        ReplyCase{"nested_array_fails", R"([[{"janus":"timeout"}]])", kClosed},
        ReplyCase{"deeper_element_fails",
                  R"([{"janus":"ack"},[[],[{"janus":"error","error":{"reason":"deep"}}]]])",
                  "deep"},
        ReplyCase{"nested_arrays_pass", R"([[],[{"janus":"event"}],[[1,null]]])", std::nullopt},
        ReplyCase{"error_code_number", R"({"plugindata":{"data":{"error_code":485}}})", kClosed},
        ReplyCase{"error_code_as_string", R"({"plugindata":{"data":{"error_code":"485"}}})",
                  std::nullopt},
        ReplyCase{
            "error_code_with_plugin_error",
            R"({"plugindata":{"data":{"error_code":485,"error":"No such room"}},"reason":"r"})",
            "No such room"},
        ReplyCase{"audiobridge_destroyed",
                  R"({"plugindata":{"data":{"audiobridge":"destroyed","error":"Room gone"}}})",
                  "Room gone"},
        ReplyCase{"reason_of_wrong_type", R"({"janus":"detached","reason":7,"error":"x"})",
                  kClosed},
        ReplyCase{"plugindata_not_an_object", R"({"plugindata":[1],"janus":"success"})",
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The reason is kept as it came, however long: the join looks for markers in all of it, and
// only the display bounds it.
TEST(CheckVoiceReply, KeepsTheWholeReason) {
  const std::string long_reason(300, 'r');
  auto reply = readers::parse_json(R"({"janus":"hangup","reason":")" + long_reason + R"("})");
  ASSERT_TRUE(reply);
  auto checked = check_voice_reply(*reply);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text(), long_reason);
}

TEST(AsEventList, PointsIntoTheReply) {
  auto array = *readers::parse_json(R"([{"janus":"a"},{"janus":"b"}])");
  const auto events = as_event_list(array);
  const auto& elements = *array.get<readers::JsonValue::Array>();
  ASSERT_EQ(events.size(), 2U);
  // Addresses are compared, not values: the events must be the array's own elements, not copies.
  EXPECT_EQ(events[0], &elements[0]);
  EXPECT_EQ(events[1], &elements[1]);

  auto single = *readers::parse_json(R"({"janus":"event"})");
  // A non-array reply is a list of one pointing at the reply itself, and an empty array gives no
  // events.
  EXPECT_EQ(as_event_list(single), std::vector<const readers::JsonValue*>{&single});
  EXPECT_TRUE(as_event_list(*readers::parse_json("[]")).empty());
}

}  // namespace
}  // namespace qm::voice
