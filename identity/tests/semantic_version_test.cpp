/*
 * Tests parse_semantic_version against lists of accepted and refused texts, then checks that
 * operator<=> puts a hand-ordered list of thirty versions in exactly that order by comparing every
 * pair.
 */
#include "identity/semantic_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::identity {
namespace {

TEST(SemanticVersion, ParsesOnlyTheStrictSyntax) {
  // Leading zeros are refused in the three numbers and in numeric pre-release identifiers but kept
  // in build identifiers ("001.0"); a numeric pre-release identifier may exceed 64 bits while
  // major may not.
  const char* valid[] = {
      "0.0.0",
      "0.2.7",
      "1.2.3-rc.1",
      "1.0.0-0",
      "1.0.0-0a.-.--",
      "1.0.0+build.5",
      "1.0.0+001.0",
      "1.0.0-alpha+sha.0beef",
      "18446744073709551615.0.0",
      "1.0.0-99999999999999999999999",
  };
  for (const char* text : valid) {
    EXPECT_TRUE(parse_semantic_version(text)) << text;
  }
  // Identifiers allow only ASCII letters, digits and hyphens, none may be empty, and there is a
  // single + section.
  const char* invalid[] = {
      "",          "1",          "1.2",
      "1.2.3.4",   "v1.2.3",     " 1.2.3",
      "1.2.3 ",    "01.2.3",     "1.02.3",
      "1.2.03",    "1.2.3-",     "1.2.3+",
      "1.2.3-01",  "1.2.3-a..b", "1.2.3+a..b",
      "1.2.3-a_b", "1.2.3+a+b",  "1.2.3-é",
      "-1.2.3",    "1.-2.3",     "18446744073709551616.0.0",
      "1..3",      "1.2.",       "+1.2.3",
  };
  for (const char* text : invalid) {
    EXPECT_FALSE(parse_semantic_version(text)) << text;
  }
  // Pre-release and build are split at dots into text identifiers, so "007" keeps its zeros.
  const auto parsed = parse_semantic_version("10.20.30-rc.1+b.007");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->major, 10u);
  EXPECT_EQ(parsed->minor, 20u);
  EXPECT_EQ(parsed->patch, 30u);
  EXPECT_EQ(parsed->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(parsed->build, (std::vector<std::string>{"b", "007"}));
}

// Each version is below the next one; so by transitivity every earlier one is below every later.
TEST(SemanticVersion, OrdersTotally) {
  // Numeric pre-release identifiers compare by value even past 64 bits, sort below text ones, and
  // text compares by byte, so "A" < "a". Build metadata also takes part in the order: "+1" < "+01"
  // < "+001" < "+2" puts equal values with fewer leading zeros first.
  const char* ascending[] = {
      "0.0.0",
      "0.2.6",
      "0.2.7-1",
      "0.2.7-2",
      "0.2.7-10",
      "0.2.7-99999999999999999999",
      "0.2.7-100000000000000000000",
      "0.2.7-A",
      "0.2.7-a",
      "0.2.7-a.1",
      "0.2.7-a.b",
      "0.2.7-rc",
      "0.2.7",
      "0.2.7+0",
      "0.2.7+00",
      "0.2.7+1",
      "0.2.7+01",
      "0.2.7+001",
      "0.2.7+2",
      "0.2.7+10",
      "0.2.7+99999999999999999999",
      "0.2.7+0100000000000000000000",
      "0.2.7+a",
      "0.2.7+a.0",
      "0.2.7+b",
      "0.2.8",
      "0.10.0",
      "1.0.0-rc.1",
      "1.0.0",
      "18446744073709551615.0.0",
  };
  std::vector<SemanticVersion> versions;
  for (const char* text : ascending) {
    auto parsed = parse_semantic_version(text);
    ASSERT_TRUE(parsed) << text;
    versions.push_back(*parsed);
  }
  for (std::size_t i = 0; i < versions.size(); ++i) {
    for (std::size_t j = 0; j < versions.size(); ++j) {
      // The diagonal must compare equal and every other pair unequal, so no two listed texts are
      // equivalent.
      EXPECT_EQ(versions[i] <=> versions[j], i <=> j) << ascending[i] << " vs " << ascending[j];
    }
  }
}

}  // namespace
}  // namespace qm::identity
