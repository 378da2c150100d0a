#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Checks on text that arrives from clients. Every input is valid UTF-8 by the time it gets here:
// the JSON reader refuses anything else.
namespace qm::devserver {

// `text` without the Unicode white space at both ends.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// Number of Unicode scalar values in valid UTF-8 text.
[[nodiscard]] std::size_t count_scalars(std::string_view text);

// True when some character is a C0 or C1 control character or DEL. When `allow_line_breaks`,
// line feed, carriage return and tab are accepted (message bodies may span lines).
[[nodiscard]] bool has_control_characters(std::string_view text, bool allow_line_breaks);

// True when the text is exactly `digits` lower-case hexadecimal digits.
[[nodiscard]] bool is_lower_hex(std::string_view text, std::size_t digits);

// Account ids as this server issues them: "qm_" and 64 lower-case hexadecimal digits.
[[nodiscard]] bool is_account_id(std::string_view text);

// A nickname: 1 to 32 characters after trimming, no control character anywhere. Gives the
// trimmed nickname.
[[nodiscard]] std::optional<std::string> check_nickname(std::string_view text);

}  // namespace qm::devserver
