/*
 * Builds the workspace screen: the rail, the channel column, the conversation (header, banner,
 * chat and composer), the members column, an overlay sidebar and a modal dialog layer, all bound
 * to the window state in `states_`. `init` stops with a fatal error when that state is missing,
 * then runs the `init_*` steps in a fixed order. Nearly every size, position and enabled flag is a
 * binding that reads `states_` or sibling properties, so the screen re-lays itself out when width,
 * height, the active dialog or the picker flag changes. Conditional slots (`dynamic<>`) hold an
 * instance only while the condition set in `init_conditions` holds. Several layouts are solved by
 * `ui::solve_box`, and items read their cell's position and size from the result.
 */
#include "client/ui/workspace/workspace_screen.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/ui/widgets/motion.h"
#include "client/ui/widgets/theme.h"
#include "readers/text.h"
#include "ui/anim/animated.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"
#include "ui/model/families.h"

namespace qm::client {
namespace {

using W = WorkspaceScreen;

// Equal to WorkspaceRail::kWidth; the rail's root gets this width, and the channel column and the
// conversation start at this x.
constexpr float kRailWidth = 72;
// With the channel column shown, the conversation starts at 72 + 228 = 300.
constexpr float kChannelColumnWidth = 228;
constexpr float kMembersColumnWidth = 232;
// The chat starts below the header, at y 77, or at 77 + 47 = 124 while the banner lives.
constexpr float kHeaderHeight = 77;
constexpr float kBannerHeight = 47;
// The composer area's height animates between these two targets as the emoji picker opens and
// closes.
constexpr float kComposerAreaHeight = 98;
constexpr float kComposerAreaWithPickerHeight = 146;
constexpr float kEmojiPickerRowHeight = 37;
constexpr float kComposerFrameHeight = 50;
constexpr float kHintRowHeight = 14;
constexpr float kComposerAreaSpacing = 9;
constexpr float kComposerAreaPaddingTop = 8;
constexpr float kComposerAreaPaddingBottom = 14;
constexpr float kComposerAreaPaddingX = 22;
// The frame's row: the buttons and the text area, 7 px in from the frame's edges.
constexpr float kFramePadding = 7;
// Gap between the emoji button, the text area and the send button in the frame's row.
constexpr float kFrameSpacing = 10;
constexpr float kEmojiButtonSide = 34;
constexpr float kSendButtonSide = 36;
constexpr float kTextAreaHeight = 36;
constexpr float kHintSpacing = 8;
// The panel is centred horizontally, so a 1200 px window puts it at x (1200 − 460) / 2 = 370.
constexpr float kPanelWidth = 460;
// The panel's vertical box and the title row in it.
constexpr float kPanelPadding = 25;
constexpr float kPanelSpacing = 14;
constexpr float kTitleRowHeight = 34;
// The panel's width less its padding on both sides: 460 − 2 × 25 = 410. Dialog content is laid out
// at this same width.
constexpr float kTitleRowWidth = 410;
constexpr float kTitleRowSpacing = 10;
constexpr float kIconTileSide = 34;
constexpr float kCloseButtonSide = 30;
// The settings page reports its own limits, but never less than this.
constexpr float kSettingsPageMinHeight = 50;

// One dialog's frame: the title text, the title icon's name and the panel's fixed height.
struct DialogLook {
  const char* title;
  const char* icon;
  float height;
};

// By `active_dialog`; any other non-zero value shows the last row's look with no content.
DialogLook dialog_look(Dialog dialog) {
  switch (dialog) {
    case Dialog::settings:
      return {"Настройки и о программе", "settings", 610};
    case Dialog::new_channel:
      return {"Новый канал", "plus", 300};
    case Dialog::invite:
      return {"Пригласить своих", "link", 590};
    case Dialog::join_link:
      return {"Войти по приглашению", "link", 340};
    case Dialog::channel_management:
      return {"Управление каналом", "shield", 370};
    case Dialog::confirm_delete_channel:
      return {"Удалить канал?", "link", 300};
    case Dialog::confirm_remove_member:
      return {"Удалить участника?", "link", 300};
    case Dialog::user_volume:
      return {"Громкость пользователя", "link", 500};
    // `Dialog::none` also lands here; its look is still computed while no dialog is open, but the
    // layer is then clipped and fully transparent.
    default:
      return {"Отозвать приглашения?", "link", 300};
  }
}

}  // namespace

// Declares the item tree that the member items below are bound into; the dialog layer is the
// root's last child and nests the backdrop, the panel, its title row and one conditional slot per
// dialog kind.
ui::NodeDecl WorkspaceScreen::declare_tree() {
  using ui::dynamic;
  using ui::item;
  return item<&W::root>(
      Rail::declare_tree<&W::rail>(),
      item<&W::channel_wrapper>(SidebarContent::declare_tree<&W::channel_column>()),
      item<&W::conversation>(
          ChannelHeader::declare_tree<&W::header>(), dynamic<&W::banner>(),
          Chat::declare_tree<&W::chat>(),
          item<&W::composer_area>(
              dynamic<&W::emoji_picker>(),
              item<&W::composer_frame>(
                  IconButton<EmojiButtonSmileIcon>::declare_tree<&W::emoji_button>(),
                  item<&W::input_cell>(item<&W::input_clip>(
                      item<&W::placeholder_wrapper>(ui::accessible_item<&W::placeholder>()),
                      ui::TextField::declare_tree<&W::composer>())),
                  IconButton<ComposerSendIcon>::declare_tree<&W::send_button>()),
              item<&W::hint_row>(ui::accessible_item<&W::left_hint>(), item<&W::hint_spacer>(),
                                 ui::accessible_item<&W::right_hint>()))),
      item<&W::members_wrapper>(MembersPanel::declare_tree<&W::members_column>()),
      dynamic<&W::sidebar>(),
      item<&W::dialog_layer>(item<&W::layer_visibility>(item<&W::backdrop>(
          item<&W::backdrop_touch>(),
          item<&W::panel>(item<&W::panel_touch>(),
                          item<&W::title_row>(
                              item<&W::icon_tile>(ui::Icon::declare_tree<&W::title_icon>()),
                              ui::accessible_item<&W::title>(), item<&W::title_spacer>(),
                              IconButton<EmojiButtonCloseIcon>::declare_tree<&W::close_button>()),
                          dynamic<&W::settings_page>(), dynamic<&W::create_channel_dialog>(),
                          dynamic<&W::invite_dialog>(), dynamic<&W::join_link_dialog>(),
                          dynamic<&W::channel_admin_dialog>(), dynamic<&W::user_volume_popup>(),
                          dynamic<&W::confirm_dialog>())))));
}

// The panel is exposed as a dialog named by its title, with no role of its own.
ui::A11yList WorkspaceScreen::accessible_parts() {
  using ui::a11y;
  return ui::accessible(
      a11y<&W::rail>(), a11y<&W::channel_column>(), a11y<&W::header>(), a11y<&W::chat>(),
      a11y<&W::emoji_button>(),
      // No label: the placeholder speaks for the empty field, and still tells what the field
      // is for once text hides it.
      ui::described_by<&W::placeholder_text>(ui::unlabelled(a11y<&W::composer>())),
      a11y<&W::placeholder>(), a11y<&W::send_button>(), a11y<&W::left_hint>(),
      a11y<&W::right_hint>(), a11y<&W::members_column>(),
      ui::dialog_named_by<&W::title>(ui::a11y_node<&W::panel>(ui::ItemRole::None)),
      a11y<&W::title_icon>(), a11y<&W::title>(), a11y<&W::close_button>());
}

// Each step below dereferences `states_`, so this check must come before all of them.
void WorkspaceScreen::init() {
  if (states_ == nullptr) {
    ui::fatal("the workspace needs its window state");
  }
  // This step also sets up the composer area and initialises the composer field through
  // `init_composer_area`.
  init_layout();
  init_bars();
  init_composer_controls();
  init_conditions();
  init_dialog_frame();
  init_composer_state();
  init_composer_layout();
  init_members_column();
  init_channel_column();
}

// Both the channel column and any overlay sidebar from `attach_overlay` open the join-link dialog
// the same way, which also clears the dialog status.
void WorkspaceScreen::init_channel_column() {
  channel_column.init(*this, states_->ui);
  connect_sidebar(channel_column, *states_);
  channel_column.open_join_link.set_handler([this] { open_join_link_dialog(); });
}

void WorkspaceScreen::attach_overlay(Sidebar& overlay) {
  overlay.attach(*states_, [this] { open_join_link_dialog(); });
}

// Each binding reads `states_` when it is evaluated, so the panel follows changes to the channel,
// connection, voice and account state.
void WorkspaceScreen::init_members_column() {
  MembersPanel& panel = members_column;
  panel.init(*this, states_->ui);
  panel.channel_name.set_binding([this] { return states_->channel.channel_name.get(); });
  panel.online.set_binding([this] { return states_->connection.online.get(); });
  panel.members.set_binding([this] { return states_->channel.members.get(); });
  panel.voice_roster.set_binding([this] { return states_->voice.voice_roster.get(); });
  panel.account_id.set_binding([this] { return states_->account.account_id.get(); });
  panel.is_admin.set_binding([this] { return states_->channel.is_admin.get(); });
  panel.can_manage_channel.set_binding(
      [this] { return states_->channel.can_manage_channel.get(); });
  panel.request_invite.set_handler([this] { states_->open_invite_dialog(); });
  panel.request_user_volume.set_handler(
      [this](const std::string& id, const std::string& nickname, int volume) {
        states_->open_user_volume_dialog(id, nickname, volume);
      });
  // Only an account id may become the member a confirmation removes.
  panel.request_remove_member.set_handler([this](const std::string& id) {
    // An id that fails the check is dropped silently and no confirmation opens.
    if (readers::is_user_id(id)) {
      request_member_removal(id);
    }
  });
}

void WorkspaceScreen::init_layout() {
  // These lambdas are captured by value into the bindings below, so every binding reads the
  // current window size when it is evaluated.
  const auto width = [this] { return states_->window_width.get(); };
  const auto height = [this] { return states_->window_height.get(); };
  root.width.set_binding(width);
  root.height.set_binding(height);

  // Exact comparisons: a width of 779.9 still hides the channel column.
  channel_column_shown.set_binding([width] { return width() >= kChannelColumnFrom; });
  members_column_shown.set_binding([width] { return width() >= kMembersColumnFrom; });

  rail.root.width.set(kRailWidth);
  rail.root.height.set_binding(height);

  // Zero-size wrappers that hide their column while it does not fit.
  channel_wrapper.clip.set_binding([this] { return !channel_column_shown.get(); });
  // The channel column starts right after the rail and keeps its x even while hidden; only its
  // wrapper's clip changes.
  channel_column.root.x.set(kRailWidth);
  members_wrapper.clip.set_binding([this] { return !members_column_shown.get(); });
  // Right-aligned: a 1200 px window puts the members column at 1200 − 232 = 968.
  members_column.root.x.set_binding([width] { return width() - kMembersColumnWidth; });
  members_column.panel_height.set_binding(height);

  conversation.background.set(theme::workspace::kConversationFill);
  conversation.x.set_binding([this] {
    return channel_column_shown.get() ? kRailWidth + kChannelColumnWidth : kRailWidth;
  });
  // When both columns show, a 1200 px window leaves 1200 − 300 − 232 = 668 for the conversation.
  conversation_width.set_binding([this, width] {
    return width() - conversation.x.get() -
           (members_column_shown.get() ? kMembersColumnWidth : 0.0F);
  });
  conversation.width.set_binding([this] { return conversation_width.get(); });
  conversation.height.set_binding(height);

  // Rows of the conversation column: header, the banner while it lives, the chat taking
  // what is left, the composer area.
  header.root.width.set_binding([this] { return conversation_width.get(); });
  header.root.height.set(kHeaderHeight);
  // 47 while the banner slot holds an instance and 0 otherwise. The chat's y and height both use
  // it, so the chat shifts and shrinks together with the banner.
  const auto banner_height = [this] { return banner.instance() ? kBannerHeight : 0.0F; };
  chat.root.y.set_binding([banner_height] { return kHeaderHeight + banner_height(); });
  chat.root.width.set_binding([this] { return conversation_width.get(); });
  // The chat takes what is left: an 800 px window with no banner and the picker closed gives 800 −
  // 77 − 0 − 98 = 625.
  chat.root.height.set_binding([this, height, banner_height] {
    return height() - kHeaderHeight - banner_height() - composer_area_height.get();
  });
  // Pinned to the bottom edge, so while its height animates the area grows upward and the chat
  // shrinks by the same amount.
  composer_area.y.set_binding([this, height] { return height() - composer_area_height.get(); });
  composer_area.width.set_binding([this] { return conversation_width.get(); });
  composer_area.height.set_binding([this] { return composer_area_height.get(); });
  init_composer_area();
}

void WorkspaceScreen::init_composer_area() {
  // The animated height binding below needs the window's ticker; without it the screen stops here.
  ui::Ticker* ticker = context().ticker;
  if (ticker == nullptr) {
    ui::fatal("the composer area needs its animation clock");
  }
  UiState& ui = states_->ui;
  // The chat view gives up or takes back the picker's room frame by frame.
  ui::set_animated_binding(
      composer_area_height, *ticker,
      [this] {
        return emoji_picker_open.get() ? kComposerAreaWithPickerHeight : kComposerAreaHeight;
      },
      [&ui] { return icon_button_transition(ui); });

  // The picker's row enters as soon as its slot has an instance, while the area's length is still
  // animating between 98 and 146.
  composer_area_layout.set_binding([this] {
    std::vector<ui::SizeLimits> rows;
    if (emoji_picker.instance()) {
      rows.push_back(ui::fixed_limits(kEmojiPickerRowHeight));
    }
    rows.push_back(ui::fixed_limits(kComposerFrameHeight));
    rows.push_back(ui::fixed_limits(kHintRowHeight));
    return ui::solve_box(ui::BoxRequest{.length = composer_area_height.get(),
                                        .spacing = kComposerAreaSpacing,
                                        .padding_start = kComposerAreaPaddingTop,
                                        .padding_end = kComposerAreaPaddingBottom,
                                        .cells = rows});
  });
  // Counted from the end, whether or not the picker leads.
  const auto row = [this](ComposerRowFromEnd from_end) {
    // `from_end` must be between 1 and the row count; with the picker present there are three
    // cells, without it two.
    return [this, from_end] {
      const ui::BoxLayout& layout = composer_area_layout.get();
      return layout.cell(layout.cell_count() - from_end).position;
    };
  };
  // A 668 px conversation gives rows 668 − 2 × 22 = 624 wide.
  const auto row_width = [this] { return conversation_width.get() - 2 * kComposerAreaPaddingX; };
  for (ui::ItemGeometry* item : {static_cast<ui::ItemGeometry*>(&composer_frame),
                                 static_cast<ui::ItemGeometry*>(&hint_row)}) {
    item->x.set(kComposerAreaPaddingX);
    item->width.set_binding(row_width);
  }
  composer_frame.y.set_binding(row(kFrameRowFromEnd));
  // The heights stay fixed; only the y positions come from the solved layout.
  composer_frame.height.set(kComposerFrameHeight);
  hint_row.y.set_binding(row(kHintRowFromEnd));
  hint_row.height.set(kHintRowHeight);

  composer.init(*this);
  // After this the channel's composer text and the field's text follow each other in both
  // directions.
  link_two_way(states_->channel.composer_text, composer.input.text);
}

void WorkspaceScreen::init_conditions() {
  // Builds one condition binding per dialog kind, each comparing the active dialog with that kind.
  const auto dialog_is = [this](Dialog dialog) {
    return [this, dialog] { return states_->dialogs.active_dialog.get() == dialog; };
  };
  // The banner lives while a dialog status string is set; `open_join_link_dialog` clears that
  // string, which removes the banner.
  banner.condition.set_binding([this] { return !states_->dialogs.dialog_status.get().empty(); });
  emoji_picker.condition.set_binding([this] { return emoji_picker_open.get(); });
  // The overlay sidebar shows only while the channel column is hidden; once the window is wide
  // enough for the column, the overlay goes away even if `sidebar_open` stays true.
  sidebar.condition.set_binding(
      [this] { return states_->channel.sidebar_open.get() && !channel_column_shown.get(); });
  settings_page.condition.set_binding(dialog_is(Dialog::settings));
  create_channel_dialog.condition.set_binding(dialog_is(Dialog::new_channel));
  invite_dialog.condition.set_binding(dialog_is(Dialog::invite));
  join_link_dialog.condition.set_binding(dialog_is(Dialog::join_link));
  channel_admin_dialog.condition.set_binding(dialog_is(Dialog::channel_management));
  user_volume_popup.condition.set_binding(dialog_is(Dialog::user_volume));
  // 6, 7 and 8 share one instance: one unsigned range test.
  confirm_dialog.condition.set_binding([this] {
    const Dialog dialog = states_->dialogs.active_dialog.get();
    return dialog >= Dialog::confirm_delete_channel && dialog <= Dialog::confirm_revoke_invites;
  });
}

void WorkspaceScreen::init_dialog_frame() {
  const auto active = [this] { return states_->dialogs.active_dialog.get(); };
  const auto width = [this] { return root.width.get(); };
  const auto height = [this] { return root.height.get(); };
  // Setting `none` clips the layer's contents at once and fades its opacity to 0 with no
  // transition.
  close_dialog.set_handler([this] { states_->dialogs.active_dialog.set(Dialog::none); });
  close_button_activated.set_handler([this] { close_dialog.call(); });

  dialog_layer.width.set_binding(width);
  dialog_layer.height.set_binding(height);
  // While no dialog is open the layer's contents are clipped, so nothing in it shows.
  layer_visibility.clip.set_binding([active] { return active() == Dialog::none; });
  backdrop.background.set(theme::workspace::kModalBackdrop);
  backdrop.width.set_binding(width);
  backdrop.height.set_binding(height);
  backdrop_touch.width.set_binding(width);
  backdrop_touch.height.set_binding(height);
  // A press outside the panel lands on the backdrop's touch area and closes the dialog.
  backdrop_touch.clicked.set_handler([this] { close_dialog.call(); });

  dialog_panel_height.set_binding([active] { return dialog_look(active()).height; });
  dialog_panel_y.set_binding(
      [this, height] { return (height() - dialog_panel_height.get()) * 0.5F; });
  panel.x.set_binding(
      [width] { return static_cast<float>((static_cast<double>(width()) - kPanelWidth) * 0.5); });
  panel.y.set_binding([this] { return dialog_panel_y.get(); });
  panel.width.set(kPanelWidth);
  panel.height.set_binding([this] { return dialog_panel_height.get(); });
  panel.background.set(theme::workspace::kModalFill);
  panel.border_color.set(theme::workspace::kModalBorder);
  panel.border_width.set(theme::kBorderWidth);
  panel.border_radius.set(22);
  // Takes presses on the panel's empty parts so that they never reach the backdrop.
  panel_touch.width.set(kPanelWidth);
  panel_touch.height.set_binding([this] { return dialog_panel_height.get(); });

  icon_tile.height.set(kIconTileSide);
  icon_tile.background.set(theme::workspace::kModalIconFill);
  icon_tile.border_radius.set(11);
  title_icon.image.x.set(7);
  title_icon.image.y.set(7);
  title_icon.icon_name.set_binding([active] { return std::string(dialog_look(active()).icon); });
  title.color.set(theme::kPrimaryText);
  title.font_size.set(theme::text_size::kTitle);
  title.font_weight.set(700);
  title.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  title.text.set_binding([active] { return std::string(dialog_look(active()).title); });
  init_dialog_layout();

  UiState& ui = states_->ui;
  // The close button is a 30 × 30 square at the right end of the title row.
  close_button.init(*this, ui, {kCloseButtonSide, kCloseButtonSide});
  // Opening fades the layer in; closing hides it at once, so the fall is never seen, and a
  // switch between two dialogs keeps it opaque.
  ui::Ticker* ticker = context().ticker;
  if (ticker == nullptr) {
    ui::fatal("the dialog layer needs its window's animation clock");
  }
  // The target is 1 while any dialog is active; the empty transition used for `none` makes closing
  // jump straight to 0.
  ui::set_animated_binding(
      dialog_layer.opacity, *ticker, [active] { return active() != Dialog::none ? 1.0F : 0.0F; },
      [&ui, active] {
        return active() != Dialog::none ? icon_button_transition(ui) : ui::Transition{};
      });

  // The frame's own control stays usable while a dialog makes the rest inert.
  close_button.enabled.set(true);
  close_button.accessible_label.set("Закрыть");
  close_button.clicked.set_handler([this] { close_dialog.call(); });
  // The accessible default action goes through `close_button_activated`, which ends in the same
  // `close_dialog` as a click.
  close_button.default_action.set_handler([this] { close_button_activated.call(); });
}

void WorkspaceScreen::init_dialog_layout() {
  // Two cells: the fixed title row and whatever the live content reports. When the title keeps its
  // 34 px, the content cell starts at 25 + 34 + 14 = 73.
  dialog_panel_layout.set_binding([this] {
    const std::array<ui::SizeLimits, 2> cells{ui::fixed_limits(kTitleRowHeight),
                                              dialog_content_limits()};
    return ui::solve_box(ui::BoxRequest{.length = dialog_panel_height.get(),
                                        .spacing = kPanelSpacing,
                                        .padding_start = kPanelPadding,
                                        .padding_end = kPanelPadding,
                                        .cells = cells});
  });
  // The title row spans the panel's width less its padding: x 25, 410 wide.
  title_row.x.set(kPanelPadding);
  title_row.y.set_binding(
      [this] { return dialog_panel_layout.get().cell(kTitleRowCell).position; });
  title_row.width.set(kTitleRowWidth);
  title_row.height.set(kTitleRowHeight);

  // The tile, the title at its natural width, the spacer taking the rest, the close button.
  dialog_title_layout.set_binding([this] {
    // Checked each time the binding is evaluated; without a measurer the title cannot be measured.
    const ui::TextMeasurer* measurer = context().measurer;
    if (measurer == nullptr) {
      ui::fatal("the dialog title without a text measurer");
    }
    const std::array<ui::SizeLimits, 4> cells{
        ui::fixed_limits(kIconTileSide),
        ui::text_limits(*measurer, title.style(), title.text.get(), ui::Orientation::Horizontal,
                        ui::kNoWidthLimit, 0),
        ui::SizeLimits{}, ui::fixed_limits(kCloseButtonSide)};
    // No padding: the two fixed cells and three gaps take 34 + 30 + 3 × 10 = 94 of the 410,
    // leaving 316 for the title and the spacer.
    return ui::solve_box(
        ui::BoxRequest{.length = kTitleRowWidth, .spacing = kTitleRowSpacing, .cells = cells});
  });
  // Builds position bindings into the solved title row, one per cell.
  const auto title_cell = [this](DialogTitleCell cell) {
    return [this, cell] { return dialog_title_layout.get().cell(cell).position; };
  };
  const auto title_cell_size = [this](DialogTitleCell cell) {
    return [this, cell] { return dialog_title_layout.get().cell(cell).size; };
  };
  icon_tile.x.set_binding(title_cell(kIconTileCell));
  icon_tile.width.set_binding(title_cell_size(kIconTileCell));
  title.x.set_binding(title_cell(kTitleCell));
  title.width.set_binding(title_cell_size(kTitleCell));
  title.height.set(kTitleRowHeight);
  title_spacer.x.set_binding(title_cell(kTitleSpacerCell));
  title_spacer.width.set_binding(title_cell_size(kTitleSpacerCell));
  title_spacer.height.set(kTitleRowHeight);
  // At y 0 of the row: 30 high, it ends 4 px above the row's bottom.
  close_button.root.x.set_binding(title_cell(kCloseCell));
}

ui::SizeLimits WorkspaceScreen::dialog_content_limits() const {
  // The settings page is checked first; when it lives, its vertical limits are used with the
  // minimum raised to at least 50.
  if (const auto settings = settings_page.instance()) {
    ui::SizeLimits limits = settings->size_limits(ui::Orientation::Vertical);
    limits.min = std::max(limits.min, kSettingsPageMinHeight);
    return limits;
  }
  // Whatever each slot hosts: at most one of them lives. A dialog that measures its content
  // at the panel's width says so.
  std::optional<ui::SizeLimits> limits;
  // Only the first live slot sets `limits`. The `requires` check picks, at compile time for each
  // slot's type, `content_limits` at the 410 px content width or the plain vertical size limits.
  const auto from = [&limits](const auto& slot) {
    if (const auto content = slot.instance(); content && !limits) {
      if constexpr (requires { content->content_limits(kTitleRowWidth); }) {
        limits = content->content_limits(kTitleRowWidth);
      } else {
        limits = content->size_limits(ui::Orientation::Vertical);
      }
    }
  };
  from(create_channel_dialog);
  from(invite_dialog);
  from(join_link_dialog);
  from(channel_admin_dialog);
  from(user_volume_popup);
  from(confirm_dialog);
  // With no live content the cell is left unconstrained.
  return limits.value_or(ui::kUnconstrainedLimits);
}

// Puts the content's first item in the panel's content cell: x 25, 410 wide, with y and height
// following the solved panel layout. The content must have an item at index 0.
void WorkspaceScreen::place_dialog_content(ui::Component& content) {
  ui::ItemGeometry& box = ui::item_geometry(content.item_at(0));
  box.x.set(kPanelPadding);
  box.width.set(kTitleRowWidth);
  box.y.set_binding([this] { return dialog_panel_layout.get().cell(kContentCell).position; });
  box.height.set_binding([this] { return dialog_panel_layout.get().cell(kContentCell).size; });
}

void WorkspaceScreen::init_composer_state() {
  UiState& ui = states_->ui;
  composer_area_width.set_binding([this] { return conversation_width.get(); });
  composer_box_width.set_binding(
      [this] { return composer_area_width.get() - 2 * kComposerAreaPaddingX; });
  // Typing is allowed only with no dialog open, while online, with a channel chosen and while the
  // connection is not busy.
  composer_enabled.set_binding([this] {
    return states_->dialogs.active_dialog.get() == Dialog::none &&
           states_->connection.online.get() && !states_->channel.channel_id.get().empty() &&
           !states_->connection.busy.get();
  });
  composer_text_empty.set_binding([this] { return composer.input.text.get().empty(); });
  send_enabled.set_binding([this] { return composer_enabled.get() && !composer_text_empty.get(); });
  // Both buttons are also disabled while a modal is open, on top of the composer's own conditions.
  emoji_button_enabled.set_binding(
      [this, &ui] { return composer_enabled.get() && !ui.modal_open.get(); });
  send_button_enabled.set_binding(
      [this, &ui] { return send_enabled.get() && !ui.modal_open.get(); });
  // Once the composer is enabled, the hint names the current channel after a `#`.
  placeholder_text.set_binding([this] {
    if (!composer_enabled.get()) {
      return std::string("Выбери канал, чтобы начать разговор");
    }
    return "Написать в #" + states_->channel.channel_name.get();
  });

  send_text.set_handler([this](std::string text) { states_->channel.send_message.call(text); });
  // The text is read untracked, so the handler does not subscribe to it; focus returns to the
  // field after sending.
  send_current_text.set_handler([this] {
    send_text.call(composer.input.text.get_untracked());
    composer.focus(*this);
  });
  send_button_activated.set_handler([this, &ui] {
    // The conditions are checked again at the moment of activation, untracked, so an activation
    // that arrives while sending is off does nothing.
    if (send_enabled.get_untracked() && !ui.modal_open.get_untracked()) {
      send_current_text.call();
    }
  });
  toggle_emoji_picker.set_handler(
      [this] { emoji_picker_open.set(!emoji_picker_open.get_untracked()); });
  emoji_button_activated.set_handler([this, &ui] {
    if (composer_enabled.get_untracked() && !ui.modal_open.get_untracked()) {
      toggle_emoji_picker.call();
    }
  });

  // The buttons' looks, the input and the placeholder are the composer controls'; their
  // accessible default actions go through the guarded activations above.
  emoji_button.default_action.set_handler([this] { emoji_button_activated.call(); });
  send_button.default_action.set_handler([this] { send_button_activated.call(); });

  left_hint.text.set("Enter — отправить");
  right_hint.text.set("Свой круг. Без лишнего.");
  // Both hints share the label size and hint colour.
  for (ui::TextItem* hint : {&left_hint, &right_hint}) {
    hint->font_size.set(theme::text_size::kLabel);
    hint->color.set(theme::workspace::kComposerHint);
  }
}

// The measurer is checked once here and captured by the layout bindings below.
void WorkspaceScreen::init_composer_layout() {
  const ui::TextMeasurer* measurer = context().measurer;
  if (measurer == nullptr) {
    ui::fatal("the composer without a text measurer");
  }
  // The text area is limited by both the input and the placeholder over it.
  composer_frame_layout.set_binding([this, measurer] {
    const ui::SizeLimits input = composer.size_limits(ui::Orientation::Horizontal, *measurer);
    const ui::SizeLimits shown =
        ui::text_limits(*measurer, placeholder.style(), placeholder.text.get(),
                        ui::Orientation::Horizontal, ui::kNoWidthLimit, 0);
    // The tighter maximum, the larger minimum and the larger preferred width of the two, with
    // stretch capped at 1. An input preferring 120 under a placeholder needing 260 gets 260.
    const ui::SizeLimits text_area{.max = std::min(input.max, shown.max),
                                   .min = std::max(input.min, shown.min),
                                   .preferred = std::max(input.preferred, shown.preferred),
                                   .stretch = std::min({input.stretch, shown.stretch, 1.0F})};
    const std::array<ui::SizeLimits, 3> cells{ui::fixed_limits(kEmojiButtonSide), text_area,
                                              ui::fixed_limits(kSendButtonSide)};
    // A 624 px box loses 7 + 34 + 10 + 10 + 36 + 7 = 104 to padding, gaps and buttons, leaving 520
    // for the text area.
    return ui::solve_box(ui::BoxRequest{.length = composer_box_width.get(),
                                        .spacing = kFrameSpacing,
                                        .padding_start = kFramePadding,
                                        .padding_end = kFramePadding,
                                        .cells = cells});
  });
  const auto frame_cell = [this](ComposerFrameCell cell) {
    return [this, cell] { return composer_frame_layout.get().cell(cell).position; };
  };
  const auto text_area_width = [this] {
    return composer_frame_layout.get().cell(kTextAreaCell).size;
  };
  emoji_button.root.x.set_binding(frame_cell(kEmojiButtonCell));
  // At y 7 in the 50 px frame, the 36 px text area ends at 43 and the 34 px emoji button at 41.
  emoji_button.root.y.set(kFramePadding);
  input_cell.x.set_binding(frame_cell(kTextAreaCell));
  input_cell.y.set(kFramePadding);
  input_cell.width.set_binding(text_area_width);
  input_cell.height.set(kTextAreaHeight);
  send_button.root.x.set_binding(frame_cell(kSendButtonCell));
  send_button.root.y.set(kFramePadding);
  input_clip.width.set_binding(text_area_width);
  input_clip.height.set(kTextAreaHeight);

  // The left and right hints take their natural widths, and an empty cell between them takes the
  // rest of the row.
  hint_row_layout.set_binding([this, measurer] {
    const auto natural = [measurer](const ui::TextItem& hint) {
      return ui::text_limits(*measurer, hint.style(), hint.text.get(), ui::Orientation::Horizontal,
                             ui::kNoWidthLimit, 0);
    };
    const std::array<ui::SizeLimits, 3> cells{natural(left_hint), ui::SizeLimits{},
                                              natural(right_hint)};
    return ui::solve_box(
        ui::BoxRequest{.length = hint_row.width.get(), .spacing = kHintSpacing, .cells = cells});
  });
  const auto hint_cell = [this](std::size_t cell) {
    return [this, cell] { return hint_row_layout.get().cell(cell).position; };
  };
  const auto hint_cell_size = [this](std::size_t cell) {
    return [this, cell] { return hint_row_layout.get().cell(cell).size; };
  };
  // The counter follows the order of `cells` above: 0 left hint, 1 spacer, 2 right hint.
  std::size_t cell = 0;
  for (ui::ItemGeometry* item :
       {static_cast<ui::ItemGeometry*>(&left_hint), static_cast<ui::ItemGeometry*>(&hint_spacer),
        static_cast<ui::ItemGeometry*>(&right_hint)}) {
    item->x.set_binding(hint_cell(cell));
    item->width.set_binding(hint_cell_size(cell));
    item->height.set(kHintRowHeight);
    ++cell;
  }
}

void WorkspaceScreen::show_sidebar_if_narrow() {
  // Sets the flag in both directions: in a window wide enough for the channel column this closes
  // the sidebar.
  states_->channel.sidebar_open.set(states_->window_width.get() < kChannelColumnFrom);
}

void WorkspaceScreen::toggle_sidebar() {
  states_->channel.sidebar_open.set(!states_->channel.sidebar_open.get_untracked());
}

void WorkspaceScreen::create_channel_or_settings() {
  // While offline both this and `join_link_or_settings` open settings instead.
  states_->connection.online.get_untracked() ? states_->open_create_channel_dialog()
                                             : states_->open_settings_dialog();
}

void WorkspaceScreen::join_link_or_settings() {
  const bool online = states_->connection.online.get_untracked();
  if (online) {
    open_join_link_dialog();
  } else {
    states_->open_settings_dialog();
  }
}

void WorkspaceScreen::open_join_link_dialog() {
  // Clears any status before switching, so an old status does not show as a banner over the new
  // dialog.
  states_->dialogs.dialog_status.set("");
  states_->dialogs.active_dialog.set(Dialog::join_link);
}

void WorkspaceScreen::open_channel_management() {
  states_->dialogs.active_dialog.set(Dialog::channel_management);
}

void WorkspaceScreen::request_member_removal(std::string account_id) {
  // The id is stored before the dialog switches, so it is already set when the confirmation's
  // condition becomes true.
  states_->channel.pending_member_id.set(std::move(account_id));
  states_->dialogs.active_dialog.set(Dialog::confirm_remove_member);
}

}  // namespace qm::client
