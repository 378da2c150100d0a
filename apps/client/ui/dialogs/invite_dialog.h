#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/state/window_states.h"
#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/widgets/one_line_field.h"
#include "client/ui/widgets/section_label.h"
#include "ui/layout/box_layout.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/items.h"
#include "ui/model/repeater.h"
#include "ui/property/property.h"

namespace qm::client {

class InviteUsesMinusLabel final : public ButtonLabel<InviteUsesMinusLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  // The minus sign, not a hyphen.
  static constexpr std::string_view kText = "\u2212";
};

class InviteUsesPlusLabel final : public ButtonLabel<InviteUsesPlusLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "+";
};

// Follows the dialog's create label.
class InviteCreateLabel final : public ButtonLabel<InviteCreateLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr ButtonLabelStyle kLabelStyle{.font_weight = 600};
  void init() override;
};

class InviteCopyIcon final : public ButtonIcon<InviteCopyIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "copy";
};

class InviteCopyLabel final : public ButtonLabel<InviteCopyLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Копировать ссылку";
};

// Follows its chip's text.
class InviteUsesPresetLabel final : public ButtonLabel<InviteUsesPresetLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  void init() override;
};

// One chip of the preset row: activating it sets the number of uses to its value. Nodes:
// the layer, the face (accessible button), the label's conditional, the focus scope, the
// touch area. It reads the dialog through its parent link and does nothing once it is gone.
class InviteUsesPreset final : public ui::RowComponent<InviteUsesPreset, float> {
 public:
  using RowComponent::RowComponent;
  using Button = IconButton<InviteUsesPresetLabel>;

  static constexpr float kHeight = 34;
  static constexpr float kMinWidth = 64;

  static ui::NodeDecl declare_tree() { return Button::declare_tree<&InviteUsesPreset::button>(); }
  static constexpr auto dynamic_parts() {
    return Button::dynamic_parts<&InviteUsesPreset::button>();
  }
  static ui::A11yList accessible_parts() {
    return ui::accessible(ui::a11y<&InviteUsesPreset::button>());
  }

  void init() override;

  // The value in its shortest decimal form: "1", "5", "10", "25".
  ui::Property<std::string> text;
  // The number of uses equals the value.
  ui::Property<bool> selected;

  Button button;

  // Exactly 34 high; at least 64 wide, preferring the label's width and the padding.
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
};

// The content of the "Пригласить своих" dialog: the number of uses (stepper and preset
// chips), the create button, the read-only link field and the copy button, over the
// description and above the terms and the status line. Every value it shows or edits is a
// main window property; it raises `create_invite` and `copy_invite_link`. Built when the
// workspace opens the dialog and dropped whole when it closes. UI thread only.
class InviteDialog final : public ui::ComponentOf<InviteDialog> {
 public:
  using ComponentOf::ComponentOf;
  using StepButton = IconButton<InviteUsesMinusLabel>;
  using PlusButton = IconButton<InviteUsesPlusLabel>;
  using CreateButton = IconButton<InviteCreateLabel>;
  using CopyButton = LabelledIconButton<InviteCopyIcon, InviteCopyLabel>;

  static constexpr std::string_view kCreateLabel = "Создать приглашение";
  static constexpr std::string_view kCreatingLabel = "Создаём ссылку…";
  static constexpr std::string_view kPlaceholder = "Здесь появится твоя ссылка";
  static constexpr std::string_view kHint = "Каждый новый участник использует один вход.";

  static ui::NodeDecl declare_tree();
  static constexpr auto dynamic_parts() {
    return ui::DynamicParts<ui::MemberPath<&InviteDialog::minus, &StepButton::content>{},
                            ui::MemberPath<&InviteDialog::plus, &PlusButton::content>{},
                            &InviteDialog::presets,
                            ui::MemberPath<&InviteDialog::create, &CreateButton::content>{},
                            ui::MemberPath<&InviteDialog::copy, &CopyButton::icon>{},
                            ui::MemberPath<&InviteDialog::copy, &CopyButton::label>{}>{};
  }

  // The window state it reads and writes; the workspace hands it over before init.
  void attach(const WindowStates& states) { states_ = &states; }
  void init() override;

  // The vertical limits at the content width `width`: the description wrapped there, the
  // fixed rows and the spacing; only the description row stretches.
  [[nodiscard]] ui::SizeLimits content_limits(float width) const;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
  static ui::A11yList accessible_parts();

  // Guarded activations: each checks its button's rule again and does nothing when it
  // fails, whoever calls it.
  void minus_action();
  void plus_action();
  void create_action();
  void copy_action();
  // Sets the number of uses to a chip's value: truncated, saturated, NaN giving 0.
  void apply_preset(float value);

  // The window's values as the dialog reads them.
  [[nodiscard]] int uses() const;
  [[nodiscard]] UiState& ui_state() const { return states_->ui; }
  ui::Property<std::string> create_label;
  ui::Property<bool> minus_enabled;
  ui::Property<bool> plus_enabled;
  ui::Property<bool> create_enabled;
  ui::Property<bool> copy_enabled;
  // The column's rows, the stepper's and the preset row's cells.
  ui::Property<ui::BoxLayout> column;
  ui::Property<ui::BoxLayout> stepper_layout;
  ui::Property<ui::BoxLayout> preset_layout;

  // In tree order.
  ui::EmptyItem root;
  ui::TextItem description;
  SectionLabel caption;
  ui::EmptyItem stepper_row;
  ui::EmptyItem preset_row;
  CreateButton create;
  OneLineField link;
  CopyButton copy;
  ui::TextItem terms;
  ui::TextItem bottom_line;
  StepButton minus;
  ui::RectangleItem value_box;
  PlusButton plus;
  ui::TextItem value_text;
  ui::Repeater<InviteUsesPreset> presets;

 private:
  void init_column();
  void init_stepper(UiState& ui);
  void init_presets();
  void init_link_field(UiState& ui);
  void init_buttons(UiState& ui);
  [[nodiscard]] std::vector<ui::SizeLimits> preset_cells() const;
  [[nodiscard]] float description_height(float width) const;

  const WindowStates* states_ = nullptr;
};

}  // namespace qm::client
