#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm::voice::webrtc {

// The media sections of `sdp`, counted from 0 in the order of their m-lines, whose direction
// attribute ("a=sendonly", …) is `direction` ("sendonly", …).
[[nodiscard]] std::vector<std::size_t> media_with_direction(std::string_view sdp,
                                                            std::string_view direction);

// `sdp` with the direction attribute of each listed media section set to `direction`; the
// other lines stay as they are, line endings included.
[[nodiscard]] std::string with_media_direction(std::string_view sdp,
                                               const std::vector<std::size_t>& media,
                                               std::string_view direction);

}  // namespace qm::voice::webrtc
