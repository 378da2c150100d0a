#pragma once

#include <optional>
#include <string>

#include "ui/model/item_tree.h"
#include "ui/model/items.h"
#include "ui/model/types.h"

namespace qm::client {

// The small, widely spaced heading that opens a section. Embedded in its host's tree: the
// host sets the upper-case text once, binds the width and places it; the label never changes
// the case. Its item is accessible text, answered by the host through `role` and `a11y_text`.
struct SectionLabel {
  static constexpr float kHeight = 24;

  SectionLabel();
  SectionLabel(const SectionLabel&) = delete;
  SectionLabel& operator=(const SectionLabel&) = delete;

  ui::TextItem text;

  static constexpr ui::ItemRole kRole = ui::ItemRole::Text;
  // The text as the label; nothing else.
  [[nodiscard]] std::optional<std::string> a11y_text(ui::A11yTextKind kind) const {
    return kind == ui::A11yTextKind::Label ? std::optional(text.text.get()) : std::nullopt;
  }

  template <auto... At>
  static ui::NodeDecl declare_tree() {
    return ui::accessible_item<At..., &SectionLabel::text>();
  }
};

}  // namespace qm::client
