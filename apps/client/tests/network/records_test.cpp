/*
 * Checks how strictly read_record turns JSON text into each record type. Every named key must
 * appear exactly once with the exact JSON type; unknown keys, even nested or repeated ones, are
 * skipped. Numbers must be plain integers within the field's range, and text escapes are decoded.
 * Surrounding whitespace is allowed, but trailing content and nesting of 128 containers are
 * refused. Session tokens also refuse control characters and non-ASCII text.
 */
#include "client/src/network/records.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::client::network {
namespace {

// One JSON text and whether it is expected to read.
struct Case {
  const char* json;
  bool readable;
};

// Only success or failure is compared; the JSON is printed to name a failing case.
template <class T>
void expect_readability(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(read_record<T>(c.json).has_value(), c.readable) << c.json;
  }
}

// A duplicate unknown key "x" is accepted, but a duplicate "owner_id" is not. A null, a missing
// key, a number id, a top-level array, a second value after the object, or an empty text all fail.
TEST(RecordsTest, ChannelNeedsEachNamedKeyOnceAndSkipsOthers) {
  expect_readability<Channels>({
      {R"({"channels":[{"id":"c","name":"n","owner_id":"o"}]})", true},
      {R"({"channels":[{"id":"c","name":"n","owner_id":"o","x":{"deep":[1,{}]}}]})", true},
      {R"({"channels":[{"id":"c","name":"n","owner_id":"o","x":1,"x":2}]})", true},
      {R"({"channels":[{"id":"c","name":"n"}]})", false},
      {R"({"channels":[{"id":"c","name":"n","owner_id":"o","owner_id":"o"}]})", false},
      {R"({"channels":[{"id":"c","name":"n","owner_id":null}]})", false},
      {R"({"channels":[{"id":1,"name":"n","owner_id":"o"}]})", false},
      {R"({"channels":null})", false},
      {R"([{"id":"c","name":"n","owner_id":"o"}])", false},
      {R"({"channels":[]} {})", false},
      {R"(  {"channels":[]} )", true},
      {"", false},
  });
}

// created_at is int64: both bounds read, but 2^63 overflows. 1.5, 1e3 and 1.0 are refused even
// where integral, so only plain integer forms pass, and a quoted number fails too.
TEST(RecordsTest, MessageTimesAreSignedSixtyFourBitIntegers) {
  auto message = [](const std::string& created_at) {
    return R"({"messages":[{"user_id":"u","nickname":"n","body":"b","created_at":)" + created_at +
           "}]}";
  };
  for (const auto& [created_at, readable] :
       {std::pair{"-1", true}, std::pair{"0", true}, std::pair{"9223372036854775807", true},
        std::pair{"-9223372036854775808", true}, std::pair{"9223372036854775808", false},
        std::pair{"1.5", false}, std::pair{"1e3", false}, std::pair{"1.0", false},
        std::pair{"\"5\"", false}}) {
    EXPECT_EQ(read_record<Messages>(message(created_at)).has_value(), readable) << created_at;
  }
  auto read = read_record<Messages>(message("-1"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->messages.at(0).created_at, -1);
}

// A missing "individual" reads as false, but an explicit null fails. "muted" is required and must
// be a JSON boolean, so 0 fails.
TEST(RecordsTest, VoiceMemberIndividualDefaultsToFalseButIsNeverNull) {
  auto read =
      read_record<VoiceMembers>(R"({"members":[{"id":"a","nickname":"A","muted":true},)"
                                R"({"id":"b","nickname":"B","muted":false,"individual":true}]})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->members.at(0), (VoiceMember{"a", "A", true, false}));
  EXPECT_EQ(read->members.at(1), (VoiceMember{"b", "B", false, true}));
  expect_readability<VoiceMembers>({
      {R"({"members":[{"id":"a","nickname":"A"}]})", false},
      {R"({"members":[{"id":"a","nickname":"A","muted":false,"individual":null}]})", false},
      {R"({"members":[{"id":"a","nickname":"A","muted":0}]})", false},
  });
}

// The uint64 maximum reads and one more fails, as do -1, 2.0, a missing key and a repeated key.
// Whitespace and extra keys are fine.
TEST(RecordsTest, RevisionIsAnUnsignedSixtyFourBitInteger) {
  auto read = read_record<Revision>(R"({"revision": 7, "extra": true})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->revision, 7U);
  EXPECT_EQ(read_record<Revision>(R"({"revision":18446744073709551615})")->revision,
            18446744073709551615ULL);
  expect_readability<Revision>({{R"({"revision":-1})", false},
                                {"{}", false},
                                {R"({"revision":1,"revision":1})", false},
                                {R"({"revision":18446744073709551616})", false},
                                {R"({"revision":2.0})", false}});
}

TEST(RecordsTest, SessionReadsTheNestedUserAndTextEscapes) {
  auto read = read_record<Session>(
      R"({"user":{"id":"q\u00e9\ud83d\ude00\n","is_admin":false},"token":"t"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->token, "t");
  EXPECT_EQ(read->user, (User{"q\u00e9\U0001F600\n", false}));
  auto with_token = [](const std::string& token) {
    return R"({"user":{"id":"qm_1","is_admin":false},"token":")" + token + "\"}";
  };
  for (const auto& [token, readable] :
       {std::pair{"abc DEF-._~+/=", true}, std::pair{R"(a\r\nX-Injected: 1)", false},
        std::pair{R"(a\n)", false}, std::pair{R"(a\u0000)", false}, std::pair{R"(a\t)", false},
        std::pair{R"(a\u007f)", false}, std::pair{R"(caf\u00e9)", false},
        std::pair{"caf\xC3\xA9", false}}) {
    EXPECT_EQ(read_record<Session>(with_token(token)).has_value(), readable) << token;
  }
  expect_readability<Session>({{R"({"token":"t","user":{"id":"u"}})", false},
                               {R"({"token":"t","user":{"id":"u","is_admin":"no"}})", false},
                               {R"({"token":"\ud83d","user":{"id":"u","is_admin":true}})", false}});
}

// The outer object counts as one container, so nested(127) has 127 containers in all and reads,
// while 128 are refused.
TEST(RecordsTest, NestingOf128ContainersIsRefused) {
  auto nested = [](int depth) {
    return R"({"revision":1,"x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
           "}";
  };
  EXPECT_TRUE(read_record<Revision>(nested(127)));
  EXPECT_FALSE(read_record<Revision>(nested(128)));
}

}  // namespace
}  // namespace qm::client::network
