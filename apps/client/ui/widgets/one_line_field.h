#pragma once

#include <string>

#include "client/ui/window/ui_state.h"
#include "ui/model/accessible_parts.h"
#include "ui/model/component.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"
#include "ui/property/property.h"
#include "ui/widgets/text_field.h"

namespace qm::client {

// A single-line text field embedded in its host's tree: a frame that shows the focus, the
// placeholder while the text is empty, and the shared text field in a clipping viewport that
// keeps the caret in view. The host places the frame and sets its width, the text and the
// flags; the input is labelled by the placeholder.
struct OneLineField {
  OneLineField() = default;
  OneLineField(const OneLineField&) = delete;
  OneLineField& operator=(const OneLineField&) = delete;

  // In tree order, except the input, which the field holds.
  ui::RectangleItem frame;
  ui::ClipItem placeholder_visibility;
  ui::EmptyItem input_area;
  ui::TextItem placeholder;
  ui::ClipItem viewport;
  ui::TextField field;
  // The input's x inside the viewport (0 or negative).
  ui::Property<float> scroll;

  // `host` holds the field; `ui`, when there is one, outlives it and times the focus border,
  // which jumps without it. The viewport is the frame's width less the insets.
  void init(ui::Component& host, UiState* ui, std::string placeholder_text, float height);

  template <auto... At>
  static ui::NodeDecl declare_tree() {
    return ui::item<At..., &OneLineField::frame>(
        ui::item<At..., &OneLineField::placeholder_visibility>(
            ui::accessible_item<At..., &OneLineField::placeholder>()),
        ui::item<At..., &OneLineField::input_area>(ui::item<At..., &OneLineField::viewport>(
            ui::TextField::declare_tree<At..., &OneLineField::field>())));
  }
  template <auto... At>
  static constexpr auto accessible_parts() {
    return ui::accessible(ui::a11y<At..., &OneLineField::placeholder>(),
                          ui::labelled_by<At..., &OneLineField::placeholder>(
                              ui::a11y<At..., &OneLineField::field>()));
  }
};

}  // namespace qm::client
