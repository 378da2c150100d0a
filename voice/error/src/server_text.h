#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::voice {

// The longest server text shown; a longer one is cut and ends in "…".
inline constexpr std::size_t kMaxServerTextCharacters = 256;

// A text from the server made fit for the status line: control characters become spaces and
// more than 256 characters are cut at a character boundary, followed by "…".
[[nodiscard]] std::string server_text(std::string_view text);

}  // namespace qm::voice
