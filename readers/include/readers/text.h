#pragma once

#include <cstddef>
#include <string_view>

namespace qm::readers {

// Text rules shared by the validators. Texts are UTF-8; a byte that does not start a valid
// sequence counts as one character of its own.

// One character of a UTF-8 text: its code point, and its length in bytes. A byte that does not
// start a valid sequence is one character of its own, U+FFFD.
struct Character {
  char32_t code_point;
  std::size_t length;
};
// The character that starts at byte `at`, which must be inside `text`.
[[nodiscard]] Character character_at(std::string_view text, std::size_t at);

// Below U+0020, or U+007F to U+009F.
[[nodiscard]] bool is_control_character(char32_t code_point);

// Removes Unicode white space (ASCII spaces and line breaks, no-break and wide spaces, …) from
// both ends.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// True when a character is a control character: below U+0020, or U+007F to U+009F.
[[nodiscard]] bool has_control_character(std::string_view text);

// 0-9, a-f or A-F.
[[nodiscard]] bool is_hex_digit(char c);

// True when the text is exactly `count` hexadecimal digits of either case.
[[nodiscard]] bool is_hex_digits(std::string_view text, std::size_t count);

// The number of Unicode characters (scalar values).
[[nodiscard]] std::size_t count_characters(std::string_view text);

// An account id: "qm_" followed by 64 hexadecimal digits of either case.
[[nodiscard]] bool is_user_id(std::string_view text);

// A nickname: 1 to 32 characters after trimming, and no control character anywhere.
[[nodiscard]] bool is_valid_nickname(std::string_view text);

}  // namespace qm::readers
