#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/widgets/avatar.h"
#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/window/list_rows.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/box_layout.h"
#include "ui/model/conditional.h"
#include "ui/model/repeater.h"

// One member of the selected channel in the members column: the face, the nickname over the
// role, and, for a user who may manage the channel, a button that asks to remove them.
namespace qm::client {

// What a member row asks of the column that lists it; the column outlives its rows. The
// readers are tracked, so a row's bindings follow them.
class MemberRowHost {
 public:
  [[nodiscard]] virtual UiState& ui() const = 0;
  // The signed-in account's id: its own row is highlighted and offers no removal.
  [[nodiscard]] virtual const std::string& signed_in_id() const = 0;
  // Whether the user may remove others: only a hint, the server decides.
  [[nodiscard]] virtual bool may_remove_members() const = 0;
  virtual void remove_member(const std::string& id) = 0;

 protected:
  MemberRowHost() = default;
  MemberRowHost(const MemberRowHost&) = default;
  MemberRowHost& operator=(const MemberRowHost&) = default;
  ~MemberRowHost() = default;
};

class MemberRowCloseIcon final : public ButtonIcon<MemberRowCloseIcon, 30> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "close";
};

class MemberRowCloseButton final
    : public ButtonPart<MemberRowCloseButton, IconButton<MemberRowCloseIcon>> {
 public:
  static constexpr ButtonSize kSize{28, 30};
  using ButtonPart::ButtonPart;
};

class MemberRow final : public ui::RowComponent<MemberRow, MemberEntry> {
 public:
  static constexpr float kWidth = 196;
  static constexpr float kHeight = 63;
  static constexpr float kAvatarSide = 34;
  static constexpr float kColumnHeight = 44;
  static constexpr float kTop = 7;

  explicit MemberRow(ui::ComponentLinks links);

  ui::EmptyItem root;
  Avatar avatar;
  ui::EmptyItem column;
  ui::TextItem nickname;
  ui::TextItem role;
  ui::Conditional<MemberRowCloseButton> remove{
      [this](MemberRowCloseButton& button) { set_up_remove(button); }};

  static ui::NodeDecl declare_tree() {
    return ui::item<&MemberRow::root>(
        Avatar::declare_tree<&MemberRow::avatar>(),
        ui::item<&MemberRow::column>(ui::accessible_item<&MemberRow::nickname>(),
                                     ui::accessible_item<&MemberRow::role>()),
        ui::dynamic<&MemberRow::remove>());
  }
  static constexpr auto dynamic_parts() { return ui::DynamicParts<&MemberRow::remove>{}; }
  static ui::A11yList accessible_parts() {
    return ui::accessible(ui::a11y<&MemberRow::nickname>(), ui::a11y<&MemberRow::role>());
  }

  // By the list before `init`.
  void attach(MemberRowHost& host) { host_ = &host; }

  void init() override;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;

 private:
  void set_up_remove(MemberRowCloseButton& button);
  [[nodiscard]] std::vector<ui::SizeLimits> cells(ui::Orientation orientation) const;
  [[nodiscard]] std::vector<ui::SizeLimits> texts(ui::Orientation orientation) const;

  MemberRowHost* host_ = nullptr;
  // The row's cells; the column's are the nickname and the role, in order.
  enum RowCell : std::size_t { kAvatarCell, kColumnCell, kRemoveCell };
  ui::Property<ui::BoxLayout> row_layout_;
  ui::Property<ui::BoxLayout> column_layout_;
};

}  // namespace qm::client
