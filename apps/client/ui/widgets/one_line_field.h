#pragma once

#include <functional>
#include <optional>
#include <string>

#include "client/ui/window/ui_state.h"
#include "ui/model/accessible_parts.h"
#include "ui/model/component.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"
#include "ui/property/property.h"
#include "ui/widgets/text_field.h"

namespace qm::client {

// The invite dialogs' single-line link field, embedded in its host's tree: a frame that
// shows the focus, the placeholder while the text is empty, and the shared text field in a
// clipping viewport that keeps the caret in view. The host places and sizes the frame, sets
// the text and the flags; the input is labelled by the placeholder.
struct LinkField {
  LinkField() = default;
  LinkField(const LinkField&) = delete;
  LinkField& operator=(const LinkField&) = delete;

  // In tree order, except the input, which the field holds.
  ui::RectangleItem frame;
  ui::ClipItem placeholder_visibility;
  ui::EmptyItem input_area;
  ui::TextItem placeholder;
  ui::ClipItem viewport;
  ui::TextField field;
  // The input's x inside the viewport (0 or negative).
  ui::Property<float> scroll;

  // `host` holds the field; `ui` outlives it. The viewport is the frame's width less the
  // insets.
  void init(ui::Component& host, UiState& ui, std::string placeholder_text);

  template <auto... At>
  static ui::NodeDecl declare_tree() {
    return ui::item<At..., &LinkField::frame>(
        ui::item<At..., &LinkField::placeholder_visibility>(
            ui::accessible_item<At..., &LinkField::placeholder>()),
        ui::item<At..., &LinkField::input_area>(ui::item<At..., &LinkField::viewport>(
            ui::TextField::declare_tree<At..., &LinkField::field>())));
  }
  template <auto... At>
  static constexpr auto accessible_parts() {
    return ui::accessible(
        ui::a11y<At..., &LinkField::placeholder>(),
        ui::labelled_by<At..., &LinkField::placeholder>(ui::a11y<At..., &LinkField::field>()));
  }
};

}  // namespace qm::client
