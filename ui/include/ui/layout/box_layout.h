#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ui/layout/size_limits.h"

namespace qm::ui {

// Stretch makes the cells fill the length between the paddings. The others keep the cells'
// preferred sizes while they fit, else stretch them between minimum and maximum like Stretch,
// and place the group, also one that overflows at its minimum (Centre runs past both ends).
enum class BoxAlignment : std::uint8_t { Stretch = 0, Start, Centre, End };

struct BoxRequest {
  float length = 0;
  float spacing = 0;
  float padding_start = 0;
  float padding_end = 0;
  BoxAlignment alignment = BoxAlignment::Stretch;
  std::span<const SizeLimits> cells{};
};

// Two values per cell in cell order: its position, then its size. Cells never go below
// their minimum: what does not fit runs past the box's ends as the alignment places it,
// and the container clips it. Percent limits are relative to the request's length.
[[nodiscard]] std::vector<float> solve_box(const BoxRequest& request);

// Cell `cell`'s position and size from `solve_box`'s answer; 0 for a cell it has no answer
// for (a layout read before its cells exist).
[[nodiscard]] inline float cell_position(const std::vector<float>& layout, std::size_t cell) {
  return 2 * cell < layout.size() ? layout[2 * cell] : 0.0F;
}
[[nodiscard]] inline float cell_size(const std::vector<float>& layout, std::size_t cell) {
  return 2 * cell + 1 < layout.size() ? layout[2 * cell + 1] : 0.0F;
}

// The limits of a box along its own axis: the cells one after another, spacing between
// them, the paddings around.
[[nodiscard]] SizeLimits box_limits(std::span<const SizeLimits> cells, float spacing,
                                    float padding_start, float padding_end, BoxAlignment alignment);

// The limits of a box across its axis: every cell spans the whole cross size, so the cells'
// limits are combined, and the padding is added once.
[[nodiscard]] SizeLimits box_cross_limits(std::span<const SizeLimits> cells, float padding_start,
                                          float padding_end);

}  // namespace qm::ui
