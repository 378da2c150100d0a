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
#include "ui/property/property.h"

namespace qm::client {

class ChannelAdminInviteIcon final : public ButtonIcon<ChannelAdminInviteIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "link";
};

class ChannelAdminCreateInviteLabel final : public ButtonLabel<ChannelAdminCreateInviteLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Создать приглашение";
};

class ChannelAdminRevokeLabel final : public ButtonLabel<ChannelAdminRevokeLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Отозвать все приглашения";
};

class ChannelAdminDeleteLabel final : public ButtonLabel<ChannelAdminDeleteLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Удалить канал";
  static constexpr ButtonLabelStyle kLabelStyle = kDangerLabelStyle;
};

// The content of the "Управление каналом" dialog: the channel's name, a note that the
// server checks access, and three actions. None of them sends anything: each replaces this
// dialog with the one that does (the invite dialog, or a confirmation).
class ChannelAdminDialog final : public ui::ComponentOf<ChannelAdminDialog> {
 public:
  using ComponentOf::ComponentOf;
  using InviteButton = LabelledIconButton<ChannelAdminInviteIcon, ChannelAdminCreateInviteLabel>;
  using RevokeButton = IconButton<ChannelAdminRevokeLabel>;
  using DeleteButton = IconButton<ChannelAdminDeleteLabel>;

  static constexpr std::string_view kIntro =
      "Действия владельца канала и администратора.\nДоступ проверяется сервером.";

  static ui::NodeDecl declare_tree();
  static constexpr auto dynamic_parts() {
    using A = ChannelAdminDialog;
    return ui::DynamicParts<ui::MemberPath<&A::invite_button, &InviteButton::icon>{},
                            ui::MemberPath<&A::invite_button, &InviteButton::label>{},
                            ui::MemberPath<&A::revoke_button, &RevokeButton::content>{},
                            ui::MemberPath<&A::delete_button, &DeleteButton::content>{}>{};
  }

  // The window state it reads and writes; the workspace hands it over before init.
  void attach(const WindowStates& states) { states_ = &states; }
  void init() override;

  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
  static ui::A11yList accessible_parts();

  // Revoking and deleting: connected and no action running.
  ui::Property<bool> actions_enabled;
  // The column's cells: y and height each.
  ui::Property<ui::BoxLayout> column;

  // In tree order.
  ui::EmptyItem root;
  ui::TextItem heading;
  ui::TextItem intro;
  InviteButton invite_button;
  RevokeButton revoke_button;
  ui::EmptyItem spacer;
  DeleteButton delete_button;

 private:
  void init_column();
  void init_buttons();
  [[nodiscard]] std::vector<ui::SizeLimits> column_cells(float width) const;

  const WindowStates* states_ = nullptr;
};

}  // namespace qm::client
