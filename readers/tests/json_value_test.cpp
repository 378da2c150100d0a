/*
 * Checks which bytes parse_json accepts around and inside a document. It also checks that the
 * parsed tree keeps what a struct reader needs in order to reject input: repeated keys, their
 * order, and whether a number was unsigned, negative or fractional.
 */
#include "readers/json_value.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::readers {
namespace {

using namespace std::string_literals;

TEST(JsonValue, OnlyWhiteSpaceMaySurroundTheValue) {
  struct Case {
    std::string text;
    bool readable;
  };
  // Cases with a raw NUL use the s suffix so the std::string keeps the bytes after it; a plain
  // literal would end at the NUL.
  const Case cases[] = {
      {R"({"revision":5})", true},
      {" \t\r\n{\"revision\":5} \n", true},
      {R"({"text":"a\u0000b"})", true},  // an escaped NUL is text like any other
      {"{\"revision\":5}\0garbage"s, false},
      {"{\"revision\":5}\0"s, false},
      {"\0{\"revision\":5}"s, false},
      {"{\"text\":\"a\0b\"}"s, false},
      {"\xEF\xBB\xBF{\"revision\":5}", false},
      {" \xEF\xBB\xBF{}", false},
      {"{\"revision\":5} 6", false},
      {"{\"revision\":5}\f", false},
      {"", false},
  };
  for (const Case& c : cases) {
    auto parsed = parse_json(c.text);
    EXPECT_EQ(parsed.has_value(), c.readable) << testing::PrintToString(c.text);
    if (!parsed) {
      EXPECT_FALSE(parsed.error().empty()) << testing::PrintToString(c.text);
    }
  }
}

TEST(JsonValue, KeepsRepeatedKeysAndIntegerKinds) {
  auto parsed = parse_json(R"({"a":1,"a":-2,"b":1.0})");
  ASSERT_TRUE(parsed);
  const auto* object = parsed->get<JsonValue::Object>();
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->size(), 3u);
  EXPECT_NE(object->at(0).second.get<std::uint64_t>(), nullptr);
  // find gives the later of the two "a" entries, the one stored as int64.
  EXPECT_EQ(*parsed->find("a")->get<std::int64_t>(), -2);
  EXPECT_NE(parsed->find("b")->get<double>(), nullptr);
}

}  // namespace
}  // namespace qm::readers
