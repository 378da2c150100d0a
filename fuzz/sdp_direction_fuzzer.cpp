// The SDP direction rewrite on any text: the media sections found by their direction, and the
// text with chosen sections' directions set. The rewrite keeps every line, and every m-line
// exactly, and changes nothing but the direction attributes of the chosen sections, each keeping
// its line ending. Input: a byte choosing the direction, a byte choosing sections (a bit each
// for the first eight), then the SDP.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "property.h"
#include "sdp_direction.h"

namespace {

constexpr std::array<std::string_view, 4> kDirections = {"sendrecv", "sendonly", "recvonly",
                                                         "inactive"};

struct Line {
  std::string_view text;             // with its ending
  std::optional<std::size_t> media;  // the section's index; none at session level
};

std::vector<Line> lines_of(std::string_view sdp) {
  std::vector<Line> lines;
  std::optional<std::size_t> media;
  std::size_t start = 0;
  while (start < sdp.size()) {
    const auto feed = sdp.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? sdp.size() : feed + 1;
    const auto text = sdp.substr(start, end - start);
    if (text.starts_with("m=")) media = media ? *media + 1 : 0;
    lines.push_back({text, media});
    start = end;
  }
  return lines;
}

// The attribute of a direction line ("sendonly", …), without its ending of "\r" and "\n".
std::optional<std::string_view> direction_of(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (!line.starts_with("a=")) return std::nullopt;
  for (const auto direction : kDirections) {
    if (line.substr(2) == direction) return direction;
  }
  return std::nullopt;
}

std::vector<std::size_t> reference_with_direction(const std::vector<Line>& lines,
                                                  std::string_view direction) {
  std::vector<std::size_t> found;
  for (const auto& line : lines) {
    if (line.media && direction_of(line.text) == direction) found.push_back(*line.media);
  }
  return found;
}

bool listed(const std::vector<std::size_t>& media, std::optional<std::size_t> index) {
  if (!index) return false;
  for (const auto m : media) {
    if (m == *index) return true;
  }
  return false;
}

void check_rewrite(std::string_view sdp, const std::vector<std::size_t>& media,
                   std::string_view direction) {
  const std::string rewritten = qm::voice::webrtc::with_media_direction(sdp, media, direction);
  const auto before = lines_of(sdp);
  const auto after = lines_of(rewritten);
  QM_FUZZ_CHECK(before.size() == after.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    const auto& old_line = before[i];
    const auto& new_line = after[i];
    QM_FUZZ_CHECK(old_line.media == new_line.media);
    if (old_line.text.starts_with("m=")) QM_FUZZ_CHECK(old_line.text == new_line.text);
    const auto old_direction = direction_of(old_line.text);
    if (old_direction && listed(media, old_line.media)) {
      const auto ending = old_line.text.substr(2 + old_direction->size());
      QM_FUZZ_CHECK(new_line.text == "a=" + std::string(direction) + std::string(ending));
    } else {
      QM_FUZZ_CHECK(old_line.text == new_line.text);
    }
  }
  // Every listed section that has a direction now has the one asked for.
  const auto now = qm::voice::webrtc::media_with_direction(rewritten, direction);
  QM_FUZZ_CHECK(now == reference_with_direction(after, direction));
  for (const auto& line : before) {
    if (direction_of(line.text) && listed(media, line.media)) {
      QM_FUZZ_CHECK(listed(now, line.media));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto direction = kDirections[data[0] % kDirections.size()];
  std::vector<std::size_t> chosen;
  for (std::size_t bit = 0; bit < 8; ++bit) {
    if ((data[1] >> bit) & 1) chosen.push_back(bit);
  }
  const std::string_view sdp(reinterpret_cast<const char*>(data + 2), size - 2);
  const auto lines = lines_of(sdp);

  for (const auto d : kDirections) {
    QM_FUZZ_CHECK(qm::voice::webrtc::media_with_direction(sdp, d) ==
                  reference_with_direction(lines, d));
  }
  check_rewrite(sdp, chosen, direction);
  // As the connection uses it: held sections of an offer, then of its answer.
  const auto held = qm::voice::webrtc::media_with_direction(sdp, "inactive");
  check_rewrite(sdp, held, "sendonly");
  check_rewrite(sdp, held, "recvonly");
  return 0;
}
