#pragma once

#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/widgets/one_line_field.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/box_layout.h"
#include "ui/model/accessible_parts.h"
#include "ui/model/component.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"
#include "ui/property/property.h"

namespace qm::client {

// A row its host adds below the field: the item placed there and the height it asks for at
// a column width.
struct OneFieldRow {
  ui::ItemGeometry* item = nullptr;
  std::function<float(float width)> height;
};

// The shape of a screen built around one line of input, embedded in its host: a lead text,
// the field, the host's own rows, a spacer that takes what is left and the host's button at
// the bottom, stacked in a column of one width. The host styles the lead and owns the button
// and the rows; `declare_tree` nests them in that order.
struct OneFieldDialog {
  struct Shape {
    // Every row spans it.
    std::function<float()> width;
    float spacing = 0;
    float field_height = 0;
    float button_height = 0;
  };

  OneFieldDialog() = default;
  OneFieldDialog(const OneFieldDialog&) = delete;
  OneFieldDialog& operator=(const OneFieldDialog&) = delete;

  // In tree order, except the field's own items.
  ui::EmptyItem root;
  ui::TextItem lead;
  OneLineField entry;
  ui::EmptyItem spacer;
  // The column's rows: y and height each.
  ui::Property<ui::BoxLayout> column;

  // `host` holds the part and `ui` (may be null) outlives it, as for the field. `field_row`
  // is the field's frame or a row of the host's that holds it; `rows` come after it and
  // `button` is the root of the host's button.
  void init(ui::Component& host, UiState* ui, std::string placeholder, Shape shape,
            ui::ItemGeometry& field_row, std::vector<OneFieldRow> rows, ui::ItemGeometry& button);

  // The height `text` wraps to across `width`; 0 without a text measurer.
  [[nodiscard]] float text_height(const ui::TextItem& text, float width) const;
  // The column's height with every row at its own height and no room for the spacer.
  [[nodiscard]] float content_height(float width) const;

  // `field_row` holds `field_tree()`, or is it.
  template <auto... At>
  static ui::NodeDecl declare_tree(ui::NodeDecl field_row, std::vector<ui::NodeDecl> rows,
                                   ui::NodeDecl button) {
    ui::NodeDecl top = ui::item<At..., &OneFieldDialog::root>(
        ui::accessible_item<At..., &OneFieldDialog::lead>(), std::move(field_row));
    std::move(rows.begin(), rows.end(), std::back_inserter(top.children));
    top.children.push_back(ui::item<At..., &OneFieldDialog::spacer>());
    top.children.push_back(std::move(button));
    return top;
  }
  template <auto... At>
  static ui::NodeDecl field_tree() {
    return OneLineField::declare_tree<At..., &OneFieldDialog::entry>();
  }
  template <auto... At>
  static constexpr auto accessible_parts() {
    return ui::accessible(ui::a11y<At..., &OneFieldDialog::lead>(),
                          ui::a11y<At..., &OneFieldDialog::entry>());
  }

 private:
  [[nodiscard]] std::vector<ui::SizeLimits> cells(float width) const;

  const ui::Component* host_ = nullptr;
  Shape shape_;
  std::vector<OneFieldRow> rows_;
};

}  // namespace qm::client
