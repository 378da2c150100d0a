/*
 * Checks that read_json_record fills a two-field struct only when the text holds exactly those
 * fields. They may come as an object keyed by name in any order, or as an array in the order of
 * kFields, with nothing but white space around it.
 */
#include "readers/json_record.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::readers {
namespace {

struct Pair {
  std::uint32_t small = 0;
  std::string text;
};

// The order of this array fixes the positional order, so an array record must list small before
// text.
constexpr std::array<JsonField<Pair>, 2> kFields = {{
    {"small", &Pair::small},
    {"text", &Pair::text},
}};

TEST(JsonRecord, ReadsObjectsAndArraysOfExactlyTheFields) {
  const char* valid[] = {
      R"({"small":4294967295,"text":"a\"b"})",
      R"( {"text":"a\"b","small":4294967295} )",
      R"([4294967295,"a\"b"])",
  };
  for (const char* text : valid) {
    auto pair = read_json_record(text, kFields);
    ASSERT_TRUE(pair) << text;
    EXPECT_EQ(pair->small, 4294967295u);
    EXPECT_EQ(pair->text, "a\"b");
  }
  const char* invalid[] = {
      R"({"small":1})",
      R"({"small":1,"text":"","more":0})",
      R"({"small":1,"small":1})",
      R"({"small":1,"Text":""})",
      R"([1])",
      R"([1,"",2])",
      R"(["",1])",
      R"({"small":4294967296,"text":""})",
      R"({"small":-1,"text":""})",
      R"({"small":1.5,"text":""})",
      R"({"small":1,"text":null})",
      "\xEF\xBB\xBF[1,\"\"]",
      R"([1,""] [])",
      "",
      "1",
  };
  for (const char* text : invalid) {
    EXPECT_FALSE(read_json_record(text, kFields)) << text;
  }
}

}  // namespace
}  // namespace qm::readers
