/*
 * Binds a side panel's root and rule to the tracked height and solves its present cells into fixed
 * places, stretched across.
 */
#include "client/ui/widgets/side_column.h"

#include <utility>

#include "client/ui/widgets/theme.h"

namespace qm::client {

void init_side_column(const SideColumnShape& shape, const std::function<float()>& height,
                      std::function<ui::PlacedCells()> cells, ui::Property<ui::BoxLayout>& column,
                      ui::RectangleItem& root, ui::RectangleItem& rule) {
  // Takes the shape and height by copy and the cells function by move, so the binding stands on
  // its own after the call.
  column.set_binding([shape, height, cells = std::move(cells)] {
    const ui::PlacedCells present = cells();
    return ui::solve_box_in_places(ui::BoxRequest{.length = height(),
                                                  .spacing = shape.spacing,
                                                  .padding_start = shape.padding_top,
                                                  .padding_end = shape.padding_bottom,
                                                  .alignment = ui::BoxAlignment::Stretch,
                                                  .cells = present.cells},
                                   present.places, shape.places);
  });
  root.width.set(shape.width);
  root.height.set_binding(height);
  root.background.set(theme::kPanelFill);
  // A one-pixel line at shape.rule_x running the panel's full height.
  rule.x.set(shape.rule_x);
  rule.width.set(1);
  rule.height.set_binding(height);
  rule.background.set(theme::kRule);
}

}  // namespace qm::client
