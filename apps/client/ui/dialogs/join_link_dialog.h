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
#include "client/ui/widgets/one_field_dialog.h"
#include "ui/layout/box_layout.h"
#include "ui/model/component.h"
#include "ui/model/items.h"
#include "ui/property/property.h"

namespace qm::client {

// Starts a join with the link in `join_link`, unless one runs, the window is busy or
// offline, or there is no link: each refusal says why in `dialog_status`. The link goes to
// `redeem_invite_link` untrimmed; the core checks it.
void join_with_invite_link(DialogState& dialogs, ConnectionState& connection);

class JoinLinkPasteIcon final : public ButtonIcon<JoinLinkPasteIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "copy";
};

class JoinLinkPasteLabel final : public ButtonLabel<JoinLinkPasteLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Вставить";
};

class JoinLinkSubmitIcon final : public ButtonIcon<JoinLinkSubmitIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "arrow";
};

// Follows the dialog's join label.
class JoinLinkSubmitLabel final : public ButtonLabel<JoinLinkSubmitLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr ButtonLabelStyle kLabelStyle{.font_weight = 600};
  void init() override;
};

// The content of the "Войти по приглашению" dialog: the link field with its paste button,
// the status and hint lines, and the join button at the bottom. The link is the window's
// `join_link`; while `joining` the dialog is inert. The field takes the keyboard focus when
// the dialog is built. UI thread only.
class JoinLinkDialog final : public ui::ComponentOf<JoinLinkDialog> {
 public:
  using ComponentOf::ComponentOf;
  using PasteButton = LabelledIconButton<JoinLinkPasteIcon, JoinLinkPasteLabel>;
  using SubmitButton = LabelledIconButton<JoinLinkSubmitIcon, JoinLinkSubmitLabel>;

  static constexpr std::string_view kDescription =
      "Вставь ссылку от друга. Она добавит тебя\nв его канал с твоим текущим профилем.";
  static constexpr std::string_view kPlaceholder = "quillmoor://invite/…";
  static constexpr std::string_view kOnlineHint =
      "Ctrl+V работает и в русской раскладке · Shift+Insert тоже";
  static constexpr std::string_view kOfflineHint = ". Для вступления нужно подключение к серверу.";
  static constexpr std::string_view kJoinLabel = "Присоединиться";
  static constexpr std::string_view kJoiningLabel = "Присоединяемся…";

  static ui::NodeDecl declare_tree();
  static constexpr auto dynamic_parts() {
    return ui::DynamicParts<ui::MemberPath<&JoinLinkDialog::paste, &PasteButton::icon>{},
                            ui::MemberPath<&JoinLinkDialog::paste, &PasteButton::label>{},
                            ui::MemberPath<&JoinLinkDialog::submit, &SubmitButton::icon>{},
                            ui::MemberPath<&JoinLinkDialog::submit, &SubmitButton::label>{}>{};
  }

  // The window state it reads and writes; the workspace hands it over before init.
  void attach(const WindowStates& states) { states_ = &states; }
  void init() override;

  // The vertical limits at the content width `width`: the rows and their spacing; the
  // spacer stretches without bound.
  [[nodiscard]] ui::SizeLimits content_limits(float width) const;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
  static ui::A11yList accessible_parts();

  // A non-empty link from the clipboard replaces the field; the focus returns to the field
  // either way.
  void paste_action();
  void join_action();

  // Not joining.
  ui::Property<bool> buttons_enabled;
  ui::Property<std::string> join_label;
  ui::Property<std::string> hint_text;
  // 0, or 36 while there is a status text.
  ui::Property<float> status_height;
  // The link row's cells.
  enum LinkRowCell : std::size_t { kLinkFieldCell, kPasteCell };
  ui::Property<ui::BoxLayout> link_row_layout;

  // The description over the link row, then the status, the hint, the spacer and the button.
  OneFieldDialog form;
  ui::EmptyItem link_row;
  ui::ClipItem status_visibility;
  ui::TextItem hint;
  SubmitButton submit;
  PasteButton paste;
  ui::TextItem status;

 private:
  void init_form(UiState& ui);
  void init_texts();
  void init_buttons(UiState& ui);

  const WindowStates* states_ = nullptr;
};

}  // namespace qm::client
