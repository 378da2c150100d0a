#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/state/window_states.h"
#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/size_limits.h"
#include "ui/model/component.h"
#include "ui/model/items.h"
#include "ui/property/callback.h"
#include "ui/property/property.h"

namespace qm::client {

class ConfirmCancelLabel final : public ButtonLabel<ConfirmCancelLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Отмена";
};

// Follows its dialog's `action_text`.
class ConfirmActionLabel final : public ButtonLabel<ConfirmActionLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr ButtonLabelStyle kLabelStyle = kDangerLabelStyle;
  void init() override;
};

// Which destructive action a confirmation stands for, from `active_dialog`: 6 deletes the
// channel, 7 removes a member, anything else revokes the invites.
enum class ConfirmKind { delete_channel, remove_member, revoke_invites };
[[nodiscard]] ConfirmKind confirm_kind(Dialog active_dialog);

// The content of the confirmation dialog of dialogs 6, 7 and 8: what the action does, and
// "Отмена" beside the action. It keeps nothing of its own: the kind, the member and the
// busy state are the main window's, read when used, so one instance serves all three kinds.
class ConfirmDialog final : public ui::ComponentOf<ConfirmDialog> {
 public:
  using ComponentOf::ComponentOf;
  using CancelButton = IconButton<ConfirmCancelLabel>;
  using ActionButton = IconButton<ConfirmActionLabel>;

  static ui::NodeDecl declare_tree();
  static constexpr auto dynamic_parts() {
    using C = ConfirmDialog;
    return ui::DynamicParts<ui::MemberPath<&C::cancel_button, &CancelButton::content>{},
                            ui::MemberPath<&C::action_button, &ActionButton::content>{}>{};
  }

  // The window state it reads and writes; the workspace hands it over before init.
  void attach(const WindowStates& states) { states_ = &states; }
  void init() override;

  static ui::A11yList accessible_parts();

  ui::SizeLimits size_limits(ui::Orientation orientation) const override;

  ui::Property<std::string> action_text;
  // No action running.
  ui::Property<bool> action_enabled;
  // Closes without an action.
  ui::Callback<void()> cancelled;
  // Raises the kind's one callback, then closes whatever the handler did meanwhile.
  ui::Callback<void()> confirmed;
  // The column's cells (y and height each) and the button row's (x and width each), the
  // cancel button first.
  ui::Property<ui::BoxLayout> column;
  ui::Property<ui::BoxLayout> button_row;

  // In tree order.
  ui::EmptyItem root;
  ui::TextItem body;
  ui::EmptyItem spacer;
  ui::EmptyItem row;
  CancelButton cancel_button;
  ActionButton action_button;

 private:
  void init_layout();
  void init_buttons();
  [[nodiscard]] std::vector<ui::SizeLimits> column_cells() const;
  [[nodiscard]] Dialog active_dialog() const;

  const WindowStates* states_ = nullptr;
};

}  // namespace qm::client
