/*
 * Checks the two text validators: nickname length is counted in characters rather than bytes and
 * control characters are refused, and a user id needs a lowercase prefix and exactly 64 hex
 * digits.
 */
#include "readers/text.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::readers {
namespace {

TEST(Text, ValidatesNicknamesAndUserIds) {
  EXPECT_TRUE(is_valid_nickname("Nova"));
  // Surrounding spaces are allowed as long as something else remains.
  EXPECT_TRUE(is_valid_nickname("  Ёжик  "));
  EXPECT_TRUE(is_valid_nickname(std::string(32, 'x')));
  EXPECT_TRUE(is_valid_nickname("Я" + std::string(31, 'x')));  // counted in characters
  EXPECT_FALSE(is_valid_nickname(std::string(33, 'x')));
  EXPECT_FALSE(is_valid_nickname(""));
  EXPECT_FALSE(is_valid_nickname("   "));
  EXPECT_FALSE(is_valid_nickname("No\tva"));
  EXPECT_FALSE(is_valid_nickname("Nova\n"));
  EXPECT_FALSE(is_valid_nickname("No\xC2\x9Fva"));

  EXPECT_TRUE(is_user_id("qm_" + std::string(32, 'a') + std::string(32, 'F')));
  EXPECT_FALSE(is_user_id("qm_" + std::string(63, 'a')));
  EXPECT_FALSE(is_user_id("qm_" + std::string(63, 'a') + "g"));
  EXPECT_FALSE(is_user_id("QM_" + std::string(64, 'a')));
}

}  // namespace
}  // namespace qm::readers
