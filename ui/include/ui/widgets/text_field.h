#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/layout/size_limits.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"
#include "ui/model/types.h"
#include "ui/property/change_tracker.h"

namespace qm::ui {

class Clipboard;
class Component;
class TextMeasurer;

// The field's own keys, before the input's built-in handling: the clipboard and select-all
// shortcuts by the letter of either the Latin or the Russian layout (the same physical
// keys), Ctrl+Insert and Shift+Insert. Alt held leaves every key to the built-in handling.
[[nodiscard]] EventResult text_field_key(TextInputItem& input, const KeyEvent& event,
                                         Clipboard* clipboard);

// The single-line text input every screen uses, embedded in its host's tree. The host sets
// the text (usually linked two-way with a property of its own), the font, the enabled and
// read-only flags, the placeholder and its accepted handler. A text written from outside
// (the link, `replace_text`) moves caret and anchor back onto it after the event step and
// is reported as the user's own edits are.
struct TextField {
  static constexpr ItemRole kA11yRole = ItemRole::TextInput;
  static constexpr ActionSet kA11yActions = kTextInputActions;
  static constexpr auto a11y_node() { return &TextField::input; }

  TextInputItem input;

  // Installs the key handler, the colours of the host's palette and the watch on the text.
  void init(Component& host);

  // Byte offsets, each moved forward to a character boundary (below 1: 0; past the end:
  // the end); the anchor first, then the cursor.
  void select_range(int anchor, int cursor);
  // Sets the whole text and raises `edited`, also when the text stays the same.
  void replace_text(std::string text);
  void focus(Component& host);
  [[nodiscard]] bool has_focus() const { return input.has_focus.get(); }
  // The text on one line.
  [[nodiscard]] float preferred_width(const TextMeasurer& measurer) const;
  // Across: one line high; along: the text's width preferred, any width allowed. Tracked
  // reads, so a binding over them follows the text and the font.
  [[nodiscard]] SizeLimits size_limits(Orientation orientation, const TextMeasurer& measurer) const;

  // Value, enabled, read-only and, when there is one, the placeholder as the label; nothing
  // for any other kind.
  [[nodiscard]] std::optional<std::string> a11y_text(A11yTextKind kind) const;
  // Set-value replaces the text (refused while read-only or disabled); set-selection selects
  // between two byte offsets as `select_range` does.
  void perform_action(const ItemAction& action);

  template <auto... At>
  static NodeDecl declare_tree() {
    return accessible_item<At..., &TextField::input>();
  }

 private:
  std::unique_ptr<ChangeTracker<std::size_t>> text_tracker_;
};

}  // namespace qm::ui
