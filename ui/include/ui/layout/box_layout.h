#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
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

// Where the solver placed one cell along the box's axis.
struct BoxCell {
  float position = 0;
  float size = 0;

  friend bool operator==(const BoxCell&, const BoxCell&) = default;
};

// The cells of a solved box in cell order. Equal layouts compare equal, so a property
// holding one tells its readers nothing changed when a new solve places every cell alike.
class BoxLayout {
 public:
  BoxLayout() = default;
  explicit BoxLayout(std::vector<BoxCell> cells) : cells_(std::move(cells)) {}

  // {0, 0} for a cell the layout has no answer for (a layout read before its cells exist).
  [[nodiscard]] BoxCell cell(std::size_t index) const {
    return index < cells_.size() ? cells_[index] : BoxCell{};
  }
  [[nodiscard]] std::size_t cell_count() const { return cells_.size(); }

  friend bool operator==(const BoxLayout&, const BoxLayout&) = default;

 private:
  std::vector<BoxCell> cells_;
};

// Cells never go below their minimum: what does not fit runs past the box's ends as the
// alignment places it, and the container clips it. Percent limits are relative to the
// request's length.
[[nodiscard]] BoxLayout solve_box(const BoxRequest& request);

// The limits of a box along its own axis: the cells one after another, spacing between
// them, the paddings around.
[[nodiscard]] SizeLimits box_limits(std::span<const SizeLimits> cells, float spacing,
                                    float padding_start, float padding_end, BoxAlignment alignment);

// The limits of a box across its axis: every cell spans the whole cross size, so the cells'
// limits are combined, and the padding is added once.
[[nodiscard]] SizeLimits box_cross_limits(std::span<const SizeLimits> cells, float padding_start,
                                          float padding_end);

}  // namespace qm::ui
