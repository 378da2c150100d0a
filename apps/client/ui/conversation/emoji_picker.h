#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/box_layout.h"
#include "ui/model/component.h"
#include "ui/model/items.h"
#include "ui/model/repeater.h"

namespace qm::client {

// What the picker offers, left to right.
inline constexpr std::array<std::string_view, 8> kEmojiChoices{"🙂", "🔥", "💜", "🎮",
                                                               "✨",    "👍", "👀", "🚀"};

// What the picker reads from and asks of the screen that holds it; the screen outlives the
// picker's use of it.
class EmojiPickerHost {
 public:
  [[nodiscard]] virtual UiState& ui() const = 0;
  // The width of the column the picker stands in, and the y of the picker's row; tracked.
  [[nodiscard]] virtual float picker_column_width() const = 0;
  [[nodiscard]] virtual float picker_y() const = 0;
  // Appends `emoji` to the composer's text, puts the focus back into it and closes the picker.
  virtual void pick_emoji(const std::string& emoji) = 0;

 protected:
  EmojiPickerHost() = default;
  EmojiPickerHost(const EmojiPickerHost&) = default;
  EmojiPickerHost& operator=(const EmojiPickerHost&) = default;
  ~EmojiPickerHost() = default;
};

// A cell's emoji, centred in its button; it lives while the cell has a text.
class EmojiCellNote final : public ButtonLabel<EmojiCellNote> {
 public:
  using ButtonLabel::ButtonLabel;
  void init() override;
};

// One emoji button of the picker: a pick appends its emoji to the composer's text, puts the
// focus back into the composer and closes the picker.
class EmojiPickerCell final : public ui::RowComponent<EmojiPickerCell, std::string> {
 public:
  using RowComponent::RowComponent;

  static ui::NodeDecl declare_tree() {
    return IconButton<EmojiCellNote>::declare_tree<&EmojiPickerCell::button>();
  }
  static constexpr auto dynamic_parts() {
    return IconButton<EmojiCellNote>::dynamic_parts<&EmojiPickerCell::button>();
  }
  static ui::A11yList accessible_parts() {
    return ui::accessible(ui::a11y<&EmojiPickerCell::button>());
  }

  void init() override;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override {
    return button.size_limits(orientation);
  }

  IconButton<EmojiCellNote> button;

 private:
  void pick();
};

// The row of emoji over the composer while the workspace's `emoji_picker_open` holds. The
// screen that holds it attaches itself before `init`. UI thread only.
class EmojiPicker final : public ui::ComponentOf<EmojiPicker> {
 public:
  using ComponentOf::ComponentOf;

  static constexpr float kHeight = 37;

  static ui::NodeDecl declare_tree() {
    return ui::item<&EmojiPicker::root>(ui::dynamic<&EmojiPicker::cells>());
  }
  static constexpr auto dynamic_parts() { return ui::DynamicParts<&EmojiPicker::cells>{}; }

  void attach(EmojiPickerHost& host) { host_ = &host; }
  [[nodiscard]] EmojiPickerHost* host() const { return host_; }
  void init() override;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;

  // One cell per emoji, in order.
  ui::Property<ui::BoxLayout> row_layout;

  ui::EmptyItem root;
  ui::Repeater<EmojiPickerCell> cells;

 private:
  [[nodiscard]] std::vector<ui::SizeLimits> row_cells(ui::Orientation orientation) const;

  EmojiPickerHost* host_ = nullptr;
};

}  // namespace qm::client
