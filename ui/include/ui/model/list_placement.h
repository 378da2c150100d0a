#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "ui/model/types.h"

namespace qm::ui {

// Rows kept beyond each end of the visible part, so that a small scroll finds them built.
inline constexpr std::size_t kListOverscanRows = 1;
// A row that reports less is placed at this length: a list of empty rows would otherwise
// need endless rows to fill its view.
inline constexpr double kMinListRowLength = 1;

// A row as the last placement left it: model row and position along the content.
struct PlacedRow {
  std::size_t index = 0;
  double position = 0;
};

struct ListPlacementInput {
  std::size_t row_count = 0;
  // The scroll offset as the viewport holds it: 0 or negative.
  double offset = 0;
  double visible_length = 0;
  // Average length of the rows placed last time; 0 when nothing was measured yet.
  double estimate = 0;
  // The rows of the last placement that still show the same model rows, in row order.
  std::span<const PlacedRow> previous;
  // Place the last row so that it ends at the bottom of the visible part.
  bool show_end = false;
};

// Rows [first, first + positions.size()) at their positions along the content, and the
// scroll state that goes with them. Rows stack without gaps; the first row sits at its
// estimated offset (first × estimate), the content is row count × estimate long, and
// `offset` keeps every row where the visible part showed it.
struct ListPlacement {
  std::size_t first = 0;
  std::vector<double> positions;
  double estimate = 0;
  double offset = 0;
  double content_length = 0;
};

// Places the rows of a virtualised list of rows of different lengths. `measure(i)` builds
// model row i if needed and answers its length; it is asked for contiguous rows only,
// growing from one anchor row in both directions, and never for a row outside the model.
// A scroll near the last placement walks from the row at the top of the view it left, so
// rows above it changing their length leave the visible rows still; a far jump starts again
// from the estimate.
[[nodiscard]] ListPlacement place_list(const ListPlacementInput& input,
                                       FunctionRef<double(std::size_t)> measure);

}  // namespace qm::ui
