#pragma once

#include <cstddef>
#include <functional>

#include "ui/layout/box_layout.h"
#include "ui/layout/placed_box.h"
#include "ui/model/items.h"
#include "ui/property/property.h"

namespace qm::client {

// A side panel of the workspace (the channel column, the members column): its width, the
// column's spacing, padding and number of places, and where its one-pixel rule stands.
struct SideColumnShape {
  float width = 0;
  float spacing = 0;
  float padding_top = 0;
  float padding_bottom = 0;
  std::size_t places = 0;
  float rule_x = 0;
};

// Sets up a side panel: `root`, its fill, `shape.width` wide and `height()` tall; `rule`, the
// full-height line along one edge; and `column`, the present `cells()` stretched across and
// solved into their fixed places along the height. `height` and `cells` are read tracked.
void init_side_column(const SideColumnShape& shape, const std::function<float()>& height,
                      std::function<ui::PlacedCells()> cells, ui::Property<ui::BoxLayout>& column,
                      ui::RectangleItem& root, ui::RectangleItem& rule);

}  // namespace qm::client
