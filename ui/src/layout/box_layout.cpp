#include "ui/layout/box_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qm::ui {
namespace {

// Sums that reach infinity mean "no maximum".
float saturate(double value) {
  return value >= kMaxLength ? kMaxLength : static_cast<float>(value);
}

float at_least_zero(float value) { return value >= 0 ? value : 0; }

struct Cell {
  float low = 0;
  float high = 0;
  float size = 0;
  float stretch = 0;
};

// `length` is the box's length when solving; percent limits do not apply without one.
Cell resolve(const SizeLimits& limits, std::optional<float> length) {
  Cell cell;
  cell.low = at_least_zero(limits.min);
  cell.high = limits.max >= 0 ? limits.max : 0;
  if (length) {
    cell.low = std::max(cell.low, at_least_zero(limits.min_percent) * *length / 100);
    cell.high = std::min(cell.high, at_least_zero(limits.max_percent) * *length / 100);
  }
  // A minimum always wins over a maximum.
  cell.high = std::max(cell.high, cell.low);
  cell.size = std::clamp(at_least_zero(limits.preferred), cell.low, cell.high);
  cell.stretch = at_least_zero(limits.stretch);
  return cell;
}

// Hands `surplus` out to the cells that are below their maximum, in proportion to their
// stretch (equally when none of them stretches), capping each at its maximum.
void grow(std::vector<Cell>& cells, double surplus) {
  std::vector<bool> open(cells.size(), true);
  while (surplus > 0) {
    double weights = 0;
    std::size_t open_count = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (open[i] && cells[i].size < cells[i].high) {
        weights += cells[i].stretch;
        ++open_count;
      } else {
        open[i] = false;
      }
    }
    if (open_count == 0) {
      return;
    }
    const bool equal = weights <= 0;
    const double per_weight = surplus / (equal ? static_cast<double>(open_count) : weights);
    bool capped = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (!open[i]) {
        continue;
      }
      const double share = per_weight * (equal ? 1.0 : cells[i].stretch);
      if (cells[i].size + share >= cells[i].high) {
        surplus -= cells[i].high - cells[i].size;
        cells[i].size = cells[i].high;
        open[i] = false;
        capped = true;
      }
    }
    if (capped) {
      continue;  // Redistribute what the capped cells could not take.
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (open[i]) {
        cells[i].size += static_cast<float>(per_weight * (equal ? 1.0 : cells[i].stretch));
      }
    }
    return;
  }
}

// Takes `deficit` away from the cells above their minimum, equally, never below a minimum.
// Answers what is left of it once every cell is at its minimum: the overflow.
double shrink(std::vector<Cell>& cells, double deficit) {
  while (deficit > 0) {
    std::size_t open_count = 0;
    for (const Cell& cell : cells) {
      open_count += cell.size > cell.low ? 1 : 0;
    }
    if (open_count == 0) {
      return deficit;
    }
    const double share = deficit / static_cast<double>(open_count);
    bool floored = false;
    for (Cell& cell : cells) {
      if (cell.size > cell.low && cell.size - share <= cell.low) {
        deficit -= cell.size - cell.low;
        cell.size = cell.low;
        floored = true;
      }
    }
    if (floored) {
      continue;
    }
    for (Cell& cell : cells) {
      if (cell.size > cell.low) {
        cell.size -= static_cast<float>(share);
      }
    }
    return 0;
  }
  return 0;
}

// Where the group of cells starts after the start padding, with `free_space` left beside
// it (negative when it overflows).
double aligned_offset(BoxAlignment alignment, double free_space) {
  switch (alignment) {
    case BoxAlignment::Centre:
      return free_space / 2;
    case BoxAlignment::End:
      return free_space;
    default:
      return 0;
  }
}

}  // namespace

SizeLimits normalise_limits(SizeLimits limits) {
  if (!(limits.max <= kMaxLength)) {
    limits.max = kMaxLength;
  }
  if (!(limits.max_percent <= 100)) {
    limits.max_percent = 100;
  }
  limits.min = at_least_zero(limits.min);
  limits.min_percent = at_least_zero(limits.min_percent);
  limits.preferred = at_least_zero(limits.preferred);
  if (!(limits.stretch <= 1)) {
    limits.stretch = 1;
  }
  return limits;
}

BoxLayout solve_box(const BoxRequest& request) {
  std::vector<Cell> cells;
  cells.reserve(request.cells.size());
  double preferred_total = 0;
  for (const SizeLimits& limits : request.cells) {
    cells.push_back(resolve(limits, request.length));
    preferred_total += cells.back().size;
  }
  const double gaps =
      cells.empty() ? 0.0 : static_cast<double>(request.spacing) * (cells.size() - 1);
  const double available = std::max(0.0, static_cast<double>(request.length) -
                                             request.padding_start - request.padding_end - gaps);

  double offset = 0;
  const bool fits = preferred_total <= available;
  if (request.alignment != BoxAlignment::Stretch && fits) {
    offset = aligned_offset(request.alignment, available - preferred_total);
  } else if (fits) {
    grow(cells, available - preferred_total);
  } else {
    // Cells that overflow even at their minimum are placed as a group that fits would be,
    // so a centred icon wider than its padded button stays centred on the button.
    offset = aligned_offset(request.alignment, -shrink(cells, preferred_total - available));
  }

  std::vector<BoxCell> placed;
  placed.reserve(cells.size());
  double position = request.padding_start + offset;
  for (const Cell& cell : cells) {
    placed.push_back(BoxCell{.position = static_cast<float>(position), .size = cell.size});
    position += cell.size + request.spacing;
  }
  return BoxLayout(std::move(placed));
}

SizeLimits box_limits(std::span<const SizeLimits> cells, float spacing, float padding_start,
                      float padding_end, BoxAlignment alignment) {
  const double extra = static_cast<double>(padding_start) + padding_end +
                       (cells.empty() ? 0.0 : static_cast<double>(spacing) * (cells.size() - 1));
  double min = extra;
  double max = extra;
  double preferred = extra;
  double stretch = 0;
  for (const SizeLimits& limits : cells) {
    const Cell cell = resolve(limits, std::nullopt);
    min += cell.low;
    max += cell.high;
    preferred += cell.size;
    stretch += cell.stretch;
  }
  SizeLimits result;
  result.min = saturate(min);
  result.preferred = saturate(preferred);
  // Only a stretching box is bounded by its cells; the others place their group inside
  // any length.
  result.max = (alignment == BoxAlignment::Stretch && !cells.empty()) ? saturate(max) : kMaxLength;
  result.stretch = cells.empty() ? 1 : static_cast<float>(stretch);
  return result;
}

SizeLimits box_cross_limits(std::span<const SizeLimits> cells, float padding_start,
                            float padding_end) {
  const double padding = static_cast<double>(padding_start) + padding_end;
  float min = 0;
  float max = kMaxLength;
  float preferred = 0;
  float stretch = cells.empty() ? 1 : kMaxLength;
  for (const SizeLimits& limits : cells) {
    const Cell cell = resolve(limits, std::nullopt);
    min = std::max(min, cell.low);
    max = std::min(max, cell.high);
    preferred = std::max(preferred, cell.size);
    stretch = std::min(stretch, cell.stretch);
  }
  max = std::max(max, min);
  preferred = std::clamp(preferred, min, max);
  SizeLimits result;
  result.min = saturate(min + padding);
  result.max = saturate(max + padding);
  result.preferred = saturate(preferred + padding);
  result.stretch = stretch;
  return result;
}

}  // namespace qm::ui
