#pragma once

#include <optional>
#include <string>

#include "ui/model/accessible_parts.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"
#include "ui/model/types.h"

namespace qm::client {

// The small, widely spaced heading that opens a section. Embedded in its host's tree: the
// host sets the upper-case text once, binds the width and places it; the label never changes
// the case. Its item is accessible text, labelled by itself.
struct SectionLabel {
  static constexpr float kHeight = 24;

  SectionLabel();
  SectionLabel(const SectionLabel&) = delete;
  SectionLabel& operator=(const SectionLabel&) = delete;

  ui::TextItem text;

  template <auto... At>
  static ui::NodeDecl declare_tree() {
    return ui::accessible_item<At..., &SectionLabel::text>();
  }
  template <auto... At>
  static constexpr auto accessible_parts() {
    return ui::accessible(ui::a11y<At..., &SectionLabel::text>());
  }
};

}  // namespace qm::client
