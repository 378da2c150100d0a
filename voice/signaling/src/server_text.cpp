#include "server_text.h"

#include <algorithm>

namespace qm::voice {
namespace {

// Bytes of the UTF-8 sequence that starts with `lead`; a byte that cannot start one counts
// alone.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, written C2 80 to C2 9F).
bool is_control(std::string_view character) {
  const auto first = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return first < 0x20 || first == 0x7F;
  return character.size() == 2 && first == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

}  // namespace

std::string server_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (characters == kMaxServerTextCharacters) return shown + "…";
    const auto length =
        std::min(sequence_length(static_cast<unsigned char>(text[at])), text.size() - at);
    const auto character = text.substr(at, length);
    if (is_control(character)) {
      shown.push_back(' ');
    } else {
      shown.append(character);
    }
    at += length;
    ++characters;
  }
  return shown;
}

}  // namespace qm::voice
