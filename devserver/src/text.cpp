/*
 * Checks and trims user-supplied UTF-8 text and validates a few fixed-format strings. decode_at
 * and decode_before read one scalar forwards or backwards and assume the input is already valid
 * UTF-8. Trimming, control-character scanning and scalar counting build on them. check_nickname
 * chains these steps in a fixed order: reject controls, trim, then count.
 */
#include "devserver/text.h"

#include <array>
#include <cstdint>

#include "devserver/limits.h"

namespace qm::devserver {
namespace {

// One decoded scalar and the number of bytes it occupied, so callers can step past it or strip it
// from either end.
struct Decoded {
  char32_t scalar;
  std::size_t bytes;
};

// Decodes the scalar at the start of valid UTF-8 text.
Decoded decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  // The lead byte alone gives the length. For example 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3,
  // and 0xF0 and above give 4.
  const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t scalar = bytes == 1   ? lead
                    : bytes == 2 ? lead & 0x1F
                    : bytes == 3 ? lead & 0x0F
                                 : lead & 0x07;
  for (std::size_t i = 1; i < bytes && at + i < text.size(); ++i) {
    // Each continuation byte adds its low six bits. The bytes 0xC3 0xA9 give (0x03 << 6) | 0x29 =
    // 0xE9.
    scalar = (scalar << 6) | (static_cast<std::uint8_t>(text[at + i]) & 0x3F);
  }
  return {scalar, bytes};
}

// Decodes the scalar that ends just before `end`.
Decoded decode_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  // Walks back over continuation bytes (10xxxxxx) to the lead byte so decode_at starts there.
  // Stopping at 0 keeps it inside the view.
  while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  return decode_at(text, start);
}

bool is_white_space(char32_t c) {
  // The White_Space property of the Unicode character database.
  constexpr std::array<char32_t, 9> kOthers = {0x20,   0x85,   0xA0,   0x1680, 0x2028,
                                               0x2029, 0x202F, 0x205F, 0x3000};
  if ((c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A)) {
    return true;
  }
  for (char32_t other : kOthers) {
    if (c == other) {
      return true;
    }
  }
  return false;
}

// Covers the C0 codes, DEL and the C1 range 0x80–0x9F.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const Decoded first = decode_at(text, 0);
    if (!is_white_space(first.scalar)) {
      break;
    }
    text.remove_prefix(first.bytes);
  }
  // The trailing side needs decode_before, because a multi-byte scalar can only be decoded from
  // its lead byte.
  while (!text.empty()) {
    const Decoded last = decode_before(text, text.size());
    if (!is_white_space(last.scalar)) {
      break;
    }
    text.remove_suffix(last.bytes);
  }
  return text;
}

std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    // Counts only bytes that are not continuation bytes, so "é" (two bytes) counts as 1.
    if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80) {
      ++count;
    }
  }
  return count;
}

bool has_control_characters(std::string_view text, bool allow_line_breaks) {
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = decode_at(text, at);
    at += d.bytes;
    // With allow_line_breaks, only LF, CR and tab are let through, and every other control still
    // fails the text.
    if (allow_line_breaks && (d.scalar == U'\n' || d.scalar == U'\r' || d.scalar == U'\t')) {
      continue;
    }
    if (is_control(d.scalar)) {
      return true;
    }
  }
  return false;
}

bool is_lower_hex(std::string_view text, std::size_t digits) {
  if (text.size() != digits) {
    return false;
  }
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

bool is_account_id(std::string_view text) {
  // Requires "qm_" followed by exactly 64 lowercase hex digits, 67 bytes in all. Uppercase digits
  // are rejected.
  return text.starts_with("qm_") && is_lower_hex(text.substr(3), 64);
}

std::optional<std::string> check_nickname(std::string_view text) {
  // Controls are checked before trimming, so a tab or newline at either end rejects the nickname
  // instead of being trimmed away.
  if (has_control_characters(text, false)) {
    return std::nullopt;
  }
  const std::string_view trimmed = trim_white_space(text);
  const std::size_t chars = count_scalars(trimmed);
  // Length is counted in scalars, not bytes, after trimming. Whitespace-only input trims to 0 and
  // is rejected.
  if (chars == 0 || chars > kMaxNicknameChars) {
    return std::nullopt;
  }
  return std::string(trimmed);
}

}  // namespace qm::devserver
