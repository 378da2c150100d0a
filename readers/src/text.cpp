/*
 * Decodes UTF-8 one character at a time with character_at; trimming, the control check and
 * counting all walk a text through it. A byte that does not start a well-formed sequence
 * (truncated, overlong, a surrogate or above U+10FFFF) yields U+FFFD with length 1, so every such
 * loop advances at least one byte.
 */
#include "readers/text.h"

#include <cstdint>

namespace qm::readers {
namespace {

constexpr std::size_t kMaxNicknameCharacters = 32;

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

Character character_at(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  // The length comes from the lead byte's prefix: 110xxxxx gives 2, 1110xxxx 3, 11110xxx 4; a
  // continuation byte or F8 to FF gives 0 and so U+FFFD.
  std::size_t length = lead < 0x80         ? 1
                       : lead >> 5 == 0x6  ? 2
                       : lead >> 4 == 0xE  ? 3
                       : lead >> 3 == 0x1E ? 4
                                           : 0;
  if (length == 0 || i + length > text.size()) return {0xFFFD, 1};
  if (length == 1) return {lead, 1};
  // The mask keeps the lead byte's payload bits: for "é" (C3 A9), 0xC3 & 0x1F is 3, then (3 << 6)
  // | 0x29 is 0xE9.
  char32_t code_point = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
    code_point = code_point << 6 | (byte(i + k) & 0x3F);
  }
  // Refuses overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte form needs.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < kSmallest[length] || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return {0xFFFD, 1};
  }
  return {code_point, length};
}

bool is_control_character(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto decoded = character_at(text, begin);
    if (!is_white_space(decoded.code_point)) break;
    begin += decoded.length;
  }
  // `end` follows the end of the last non-white character, so trailing white space is left out;
  // starting it at `begin` makes an all-white text trim to empty.
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    auto decoded = character_at(text, i);
    i += decoded.length;
    if (!is_white_space(decoded.code_point)) end = i;
  }
  return text.substr(begin, end - begin);
}

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto decoded = character_at(text, i);
    if (is_control_character(decoded.code_point)) return true;
    i += decoded.length;
  }
  return false;
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_hex_digits(std::string_view text, std::size_t count) {
  if (text.size() != count) return false;
  for (char c : text) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += character_at(text, i).length) ++count;
  return count;
}

bool is_user_id(std::string_view text) {
  return text.starts_with("qm_") && is_hex_digits(text.substr(3), 64);
}

bool is_valid_nickname(std::string_view text) {
  std::size_t characters = count_characters(trim_white_space(text));
  // The control check runs on the untrimmed text, so a tab or line break at either end refuses the
  // name even though trimming would drop it.
  return characters >= 1 && characters <= kMaxNicknameCharacters && !has_control_character(text);
}

}  // namespace qm::readers
