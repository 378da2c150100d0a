/*
 * Lays out a screen around one input line as a single column whose cells are, in order, the lead
 * text, the field row, each host row, a stretching spacer and the button. init stores the host,
 * shape and rows, sets up the field, binds `column` to a box solve over root's height, and binds
 * each item's y, and mostly its height, to its cell. cells and content_height both read
 * text_height, which measures through the host's context, so init must run before either gives a
 * nonzero lead height.
 */
#include "client/ui/widgets/one_field_dialog.h"

#include <algorithm>

#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

// The rows before the host's own and after them.
constexpr std::size_t kLeadRow = 0;
// Host rows start at index 2; with n host rows the spacer is cell n + 2 and the button cell n + 3.
constexpr std::size_t kFieldRow = 1;
constexpr std::size_t kFirstHostRow = 2;

}  // namespace

void OneFieldDialog::init(ui::Component& host, UiState* ui, std::string placeholder, Shape shape,
                          ui::ItemGeometry& field_row, std::vector<OneFieldRow> rows,
                          ui::ItemGeometry& button) {
  // Kept so text_height can reach the tree's measurer; before init it is null and the lead
  // measures 0.
  host_ = &host;
  shape_ = std::move(shape);
  rows_ = std::move(rows);
  entry.init(host, ui, std::move(placeholder), shape_.field_height);

  // Recomputed from root's height and the shape's width; every y and height bound below reads this
  // one solved layout.
  column.set_binding([this] {
    const std::vector<ui::SizeLimits> limits = cells(shape_.width());
    return ui::solve_box(
        ui::BoxRequest{.length = root.height.get(), .spacing = shape_.spacing, .cells = limits});
  });
  // Sets the item's y from its cell's position and spans it across the shape's width.
  const auto place = [this](ui::ItemGeometry& item, std::size_t row) {
    item.y.set_binding([this, row] { return column.get().cell(row).position; });
    item.width.set_binding([this] { return shape_.width(); });
  };
  // Only rows whose height is free to follow the solve get this; the field row keeps a constant
  // height that matches its fixed cell.
  const auto stretch = [this](ui::ItemGeometry& item, std::size_t row) {
    item.height.set_binding([this, row] { return column.get().cell(row).size; });
  };
  place(lead, kLeadRow);
  stretch(lead, kLeadRow);
  place(field_row, kFieldRow);
  field_row.height.set_constant(shape_.field_height);
  std::size_t row = kFirstHostRow;
  for (const OneFieldRow& extra : rows_) {
    place(*extra.item, row);
    stretch(*extra.item, row);
    ++row;
  }
  place(spacer, row);
  stretch(spacer, row);
  // The button gets only its y here; its height stays the host's, and its cell is fixed at
  // button_height.
  button.y.set_binding([this, last = row + 1] { return column.get().cell(last).position; });
}

float OneFieldDialog::text_height(const ui::TextItem& text, float width) const {
  const ui::TextMeasurer* measurer = host_ != nullptr ? host_->context().measurer : nullptr;
  // Also reached when host_ is still null, so measuring before init or without a measurer yields
  // 0.
  if (measurer == nullptr) {
    return 0;
  }
  const ui::SizeLimits limits = ui::text_limits(*measurer, text.style(), text.text.get(),
                                                ui::Orientation::Vertical, width, width);
  // The larger of min and preferred, so a text whose preferred height is below its minimum still
  // gets its minimum.
  return std::max(limits.min, limits.preferred);
}

float OneFieldDialog::content_height(float width) const {
  float height = text_height(lead, width) + shape_.field_height + shape_.button_height;
  for (const OneFieldRow& extra : rows_) {
    height += extra.height(width);
  }
  // n + 4 cells leave n + 3 gaps: with 2 host rows there are 6 cells and 5 spacings.
  return height + static_cast<float>(rows_.size() + 3) * shape_.spacing;
}

std::vector<ui::SizeLimits> OneFieldDialog::cells(float width) const {
  std::vector<ui::SizeLimits> limits{ui::fixed_limits(text_height(lead, width)),
                                     ui::fixed_limits(shape_.field_height)};
  for (const OneFieldRow& extra : rows_) {
    limits.push_back(ui::fixed_limits(extra.height(width)));
  }
  // The spacer takes whatever length remains after the fixed cells, down to 0.
  limits.push_back(ui::SizeLimits{.min = 0, .stretch = 1});
  limits.push_back(ui::fixed_limits(shape_.button_height));
  return limits;
}

}  // namespace qm::client
