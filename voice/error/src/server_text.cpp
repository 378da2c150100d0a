/*
 * Cleans a server's text for display one character at a time, replacing control characters with a
 * space and cutting overlong text.
 */
#include "server_text.h"

#include "readers/text.h"

namespace qm::voice {

std::string server_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size();) {
    // Checked only while more text follows, so a text of exactly 256 characters ends without "…".
    if (characters == kMaxServerTextCharacters) return shown + "…";
    const readers::Character character = readers::character_at(text, at);
    if (readers::is_control_character(character.code_point)) {
      shown.push_back(' ');
    } else {
      shown.append(text.substr(at, character.length));
    }
    at += character.length;
    ++characters;
  }
  return shown;
}

}  // namespace qm::voice
