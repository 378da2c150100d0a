/*
 * Tests CommandLine's option lookup and invite detection, and parse_seconds, which parses unsigned
 * 64-bit decimal seconds with its error texts.
 */
#include "client/src/startup/command_line.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

TEST(CommandLine, FindsOptionsAndTheirVerbatimValues) {
  // value_of answers nullopt for an absent option and the given error text when the option is last
  // with no value. Otherwise it answers the next argument verbatim, even when that argument looks
  // like an option.
  const CommandLine line({"quillmoor", "--data-dir", "--offline", "--server"});
  EXPECT_TRUE(line.has("--offline"));  // a value can itself match an option
  EXPECT_EQ(**line.value_of("--data-dir", "missing"), "--offline");
  EXPECT_EQ(line.value_of("--server", "Missing --server value")->error(), "Missing --server value");
  EXPECT_FALSE(line.value_of("--snapshot", "missing").has_value());
  EXPECT_FALSE(line.has("--OFFLINE"));
}

// has searches every argument, including the program path, but invite_argument skips the first
// one. Among the rest, the first match wins, and the scheme is matched regardless of case.
TEST(CommandLine, SearchesTheProgramPathButNeverTakesItAsAnInvite) {
  EXPECT_TRUE(CommandLine({"--offline"}).has("--offline"));
  EXPECT_FALSE(CommandLine({"quillmoor://invite/abc"}).invite_argument());
  const CommandLine line({"quillmoor", "x", "Quillmoor://invite/a", "quillmoor://invite/b"});
  EXPECT_EQ(line.invite_argument(), "Quillmoor://invite/a");
}

TEST(Seconds, ParseAsUnsigned64BitDecimals) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> value;
    std::string error;
  };
  // A leading plus and leading zeros are accepted, and 18446744073709551615 is the largest value.
  // One more overflows. An overflowing digit run followed by a non-digit still reports overflow,
  // not an invalid digit. A minus sign, a space or a decimal point is rejected.
  const Case cases[] = {
      {"3", 3, ""},
      {"+3", 3, ""},
      {"007", 7, ""},
      {"18446744073709551615", 18446744073709551615ull, ""},
      {"18446744073709551616", std::nullopt, "number too large to fit in target type"},
      {"99999999999999999999x", std::nullopt, "number too large to fit in target type"},
      {"", std::nullopt, "cannot parse integer from empty string"},
      {"+", std::nullopt, "invalid digit found in string"},
      {"2.5", std::nullopt, "invalid digit found in string"},
      {"-1", std::nullopt, "invalid digit found in string"},
      {" 1", std::nullopt, "invalid digit found in string"},
  };
  for (const auto& c : cases) {
    auto result = parse_seconds(c.text);
    if (c.value) {
      ASSERT_TRUE(result.has_value()) << c.text;
      EXPECT_EQ(*result, *c.value);
    } else {
      ASSERT_FALSE(result.has_value()) << c.text;
      EXPECT_EQ(result.error(), c.error) << c.text;
    }
  }
}

}  // namespace
}  // namespace qm::client
