/*
 * Finds and rewrites SDP direction attributes per media section. for_each_line splits the text
 * into lines that keep their endings and numbers each m-line's section from 0;
 * media_with_direction collects the matching sections, and with_media_direction replaces the
 * attribute in listed sections, copying every other byte unchanged.
 */
#include "sdp_direction.h"

#include <algorithm>
#include <array>
#include <optional>

namespace qm::voice::webrtc {
namespace {

constexpr std::array<std::string_view, 4> kDirections{"sendrecv", "sendonly", "recvonly",
                                                      "inactive"};

// The line without its line ending.
std::string_view content(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

bool is_direction(std::string_view line) {
  const auto text = content(line);
  return text.starts_with("a=") &&
         std::ranges::find(kDirections, text.substr(2)) != kDirections.end();
}

// Calls `visit(line, media)` for every line with its line ending, `media` being the index of
// the media section it belongs to, or nullopt at session level.
template <class Visit>
void for_each_line(std::string_view sdp, Visit visit) {
  std::optional<std::size_t> media;
  while (!sdp.empty()) {
    // find gives npos when no newline is left; the min makes the last piece run to the end, so a
    // final line without an ending is still visited.
    const auto end = std::min(sdp.find('\n'), sdp.size() - 1) + 1;
    const auto line = sdp.substr(0, end);
    if (line.starts_with("m=")) media = media ? *media + 1 : 0;
    visit(line, media);
    sdp.remove_prefix(end);
  }
}

}  // namespace

std::vector<std::size_t> media_with_direction(std::string_view sdp, std::string_view direction) {
  std::vector<std::size_t> found;
  for_each_line(sdp, [&](std::string_view line, std::optional<std::size_t> media) {
    if (media && is_direction(line) && content(line).substr(2) == direction) {
      found.push_back(*media);
    }
  });
  return found;
}

std::string with_media_direction(std::string_view sdp, const std::vector<std::size_t>& media,
                                 std::string_view direction) {
  std::string out;
  out.reserve(sdp.size());
  for_each_line(sdp, [&](std::string_view line, std::optional<std::size_t> index) {
    if (index && is_direction(line) && std::ranges::find(media, *index) != media.end()) {
      // Keeps the line's own ending: for "a=sendonly\r\n" and "inactive", content is 10
      // characters, so the suffix is "\r\n" and the line becomes "a=inactive\r\n".
      out.append("a=").append(direction).append(line.substr(content(line).size()));
    } else {
      out.append(line);
    }
  });
  return out;
}

}  // namespace qm::voice::webrtc
