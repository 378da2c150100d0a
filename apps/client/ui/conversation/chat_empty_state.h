#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/conversation/conversation_host.h"
#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/size_limits.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/items.h"
#include "ui/widgets/icon.h"

// What stands below the conversation card while the channel has no messages: an icon, a
// title, a body and the buttons that lead to the next step (connect, create a channel, join
// by a link, invite a friend).
namespace qm::client {

inline constexpr float kEmptyStateButtonHeight = 42;

class EmptyStateSetupIcon final : public ButtonIcon<EmptyStateSetupIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "settings";
};

class EmptyStateCreateChannelIcon final : public ButtonIcon<EmptyStateCreateChannelIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "plus";
};

class EmptyStateInviteIcon final : public ButtonIcon<EmptyStateInviteIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "link";
};

inline constexpr ButtonLabelStyle kEmptyStateLabelStyle{.font_weight = 600};

class EmptyStateSetupLabel final : public ButtonLabel<EmptyStateSetupLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Настроить подключение";
  static constexpr ButtonLabelStyle kLabelStyle = kEmptyStateLabelStyle;
};

class EmptyStateCreateChannelLabel final : public ButtonLabel<EmptyStateCreateChannelLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Создать канал";
  static constexpr ButtonLabelStyle kLabelStyle = kEmptyStateLabelStyle;
};

// The quiet button's label is a little lighter.
class EmptyStateHaveLinkLabel final : public ButtonLabel<EmptyStateHaveLinkLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "У меня есть ссылка";
};

class EmptyStateInviteLabel final : public ButtonLabel<EmptyStateInviteLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Пригласить друга";
};

// A button of the row: at least 64 wide and otherwise as wide as its content wants, so the
// row can centre the buttons and a label that does not fit elides.
template <class Derived, class Block>
class EmptyStateButton : public ButtonPart<Derived, Block> {
 public:
  static constexpr float kMinWidth = 64;

  using ButtonPart<Derived, Block>::ButtonPart;

  ui::SizeLimits size_limits(ui::Orientation orientation) const override {
    if (orientation == ui::Orientation::Vertical) {
      return icon_button_limits(this->button.row_height_limits.get(), kEmptyStateButtonHeight);
    }
    ui::SizeLimits limits = ui::normalise_limits(this->button.row_width_limits.get());
    limits.min = kMinWidth;
    return limits;
  }
};

class EmptyStateSetupButton final
    : public EmptyStateButton<EmptyStateSetupButton,
                              LabelledIconButton<EmptyStateSetupIcon, EmptyStateSetupLabel>> {
 public:
  using EmptyStateButton::EmptyStateButton;
};

class EmptyStateCreateChannelButton final
    : public EmptyStateButton<
          EmptyStateCreateChannelButton,
          LabelledIconButton<EmptyStateCreateChannelIcon, EmptyStateCreateChannelLabel>> {
 public:
  using EmptyStateButton::EmptyStateButton;
};

// The label alone: the button's third node is its label.
class EmptyStateHaveLinkButton final
    : public EmptyStateButton<EmptyStateHaveLinkButton, IconButton<EmptyStateHaveLinkLabel>> {
 public:
  using EmptyStateButton::EmptyStateButton;
};

class EmptyStateInviteButton final
    : public EmptyStateButton<EmptyStateInviteButton,
                              LabelledIconButton<EmptyStateInviteIcon, EmptyStateInviteLabel>> {
 public:
  using EmptyStateButton::EmptyStateButton;
};

// The three states follow the area's `online` and `selected_channel_id`: offline (the setup
// button), online without a channel (create a channel, have a link), online in an empty
// channel (invite). A change switches texts, icon and buttons in place. Built by the
// conversation area's conditional, which attaches it before `init`; once the area's host is
// gone its bindings read the offline state. UI thread only.
class ChatEmptyState final : public ui::ComponentOf<ChatEmptyState> {
 public:
  using ComponentOf::ComponentOf;

  static constexpr float kMinHeight = 180;

  // In tree order.
  ui::EmptyItem root;
  ui::RectangleItem icon_box;
  ui::TextItem title;
  ui::TextItem body;
  ui::EmptyItem button_row;
  ui::Icon icon;
  ui::Conditional<EmptyStateSetupButton> setup_button{
      [this](EmptyStateSetupButton& button) { set_up_setup_button(button); }};
  ui::Conditional<EmptyStateCreateChannelButton> create_channel_button{
      [this](EmptyStateCreateChannelButton& button) { set_up_create_channel_button(button); }};
  ui::Conditional<EmptyStateHaveLinkButton> have_link_button{
      [this](EmptyStateHaveLinkButton& button) { set_up_have_link_button(button); }};
  ui::Conditional<EmptyStateInviteButton> invite_button{
      [this](EmptyStateInviteButton& button) { set_up_invite_button(button); }};

  // The width of the title, the body and the button row.
  ui::Property<float> text_width;
  // The column (icon box, title, body, button row) and the button row (a place for each of
  // the four buttons, zeros for an absent one).
  ui::Property<ui::BoxLayout> column_layout;
  ui::Property<ui::BoxLayout> button_row_layout;

  static ui::NodeDecl declare_tree();
  static constexpr auto dynamic_parts() {
    using S = ChatEmptyState;
    return ui::DynamicParts<&S::setup_button, &S::create_channel_button, &S::have_link_button,
                            &S::invite_button>{};
  }

  // By the area before `init`; the area's host holds this state, so the area outlives it.
  void attach(ConversationHost& area, UiState& ui) {
    area_ = &area;
    ui_ = &ui;
  }

  void init() override;

  // The column's height range for a width of `width`: the title and the body measured at
  // `width` less the column's side padding.
  [[nodiscard]] ui::SizeLimits height_for_width(float width) const;

  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
  static ui::A11yList accessible_parts();

 private:
  enum Place : std::size_t { kSetup, kCreateChannel, kHaveLink, kInvite, kPlaces };

  // The area while its host lives; null once it is going.
  [[nodiscard]] ConversationHost* area() const;
  [[nodiscard]] bool online() const;
  [[nodiscard]] bool channel_selected() const;
  [[nodiscard]] bool busy() const;
  // A click handler that raises `request` on the area through a weak handle on this state: a
  // button held elsewhere may outlive it.
  [[nodiscard]] std::function<void()> raise_on_area(ConversationRequest request);
  [[nodiscard]] const ui::TextMeasurer& measurer() const;
  [[nodiscard]] ui::SizeLimits text_height(const ui::TextItem& text, float width) const;
  [[nodiscard]] std::vector<ui::SizeLimits> column_cells(float width) const;
  [[nodiscard]] ui::SizeLimits column_width_limits() const;
  void init_items();
  void init_layout();

  template <class Part>
  void set_up_button(Part& part, Place place, const ButtonStyle& style);
  void set_up_setup_button(EmptyStateSetupButton& button);
  void set_up_create_channel_button(EmptyStateCreateChannelButton& button);
  void set_up_have_link_button(EmptyStateHaveLinkButton& button);
  void set_up_invite_button(EmptyStateInviteButton& button);

  ConversationHost* area_ = nullptr;
  UiState* ui_ = nullptr;
};

}  // namespace qm::client
