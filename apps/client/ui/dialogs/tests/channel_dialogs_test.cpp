/*
 * Drives the create-channel, channel-administration and confirmation dialogs through the main
 * window fixture. A dialog opens when `active_dialog` is set and a frame is rendered. The tests
 * then check its item rects, painted pixels, pointer and key handling, accessible roles and texts,
 * vertical minimums, teardown order and heap growth. Core callbacks are replaced by handlers that
 * record each call, so tests assert how many times a dialog raised them. Kind 2 is the create
 * dialog, 5 administration, and 6, 7 and 8 the three confirmations that share one instance.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/ui/dialogs/channel_admin_dialog.h"
#include "client/ui/dialogs/confirm_dialog.h"
#include "client/ui/dialogs/create_channel_dialog.h"
#include "client/ui/testing/heap_growth.h"
#include "client/ui/testing/main_window_fixture.h"
#include "ui/a11y/accessible_bridge.h"
#include "ui/input/input_dispatcher.h"
#include "ui/layout/text_limits.h"
#include "ui/model/item_walk.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

using A = ChannelAdminDialog;

// The buttons accessibility presses.
std::uint32_t create_button() { return ui::accessible_node_of<&CreateChannelDialog::button>(); }
std::uint32_t confirm_button() { return ui::accessible_node_of<&ConfirmDialog::action_button>(); }

// The dialogs in the workspace's frame at 1280 x 800, with the core's callbacks counted.
class ChannelDialogsTest : public testing::MainWindowFixture {
 protected:
  // Before any dialog opens, the window is online and the channel is set to id "a", named
  // "general". Each core callback either counts its calls or records its argument.
  explicit ChannelDialogsTest(int width = 1280, int height = 800)
      : MainWindowFixture(width, height) {
    window_->connection().online.set(true);
    window_->channel().channel_id.set("a");
    window_->channel().channel_name.set("general");
    window_->channel().create_channel.set_handler(
        [this](std::string name) { created.push_back(name); });
    window_->channel().delete_channel.set_handler([this] { ++deletes; });
    window_->dialogs().revoke_all_invites.set_handler([this] { ++revokes; });
    window_->channel().remove_member.set_handler([this](std::string id) { removed.push_back(id); });
    // The channel is shown before any dialog opens: a later change would close 5 to 8.
    render();
  }

  // Sets the kind, renders so the workspace builds the dialog, and returns the workspace's
  // instance for the type. The confirm branch serves kinds 6, 7 and 8 alike. Callers that need the
  // result check it with ASSERT_TRUE.
  template <class Dialog>
  std::shared_ptr<Dialog> open(int dialog) {
    window_->dialogs().active_dialog.set(client::Dialog{dialog});
    render();
    WorkspaceScreen& w = *window_->workspace();
    if constexpr (std::is_same_v<Dialog, CreateChannelDialog>) {
      return w.create_channel_dialog.instance();
    } else if constexpr (std::is_same_v<Dialog, ChannelAdminDialog>) {
      return w.channel_admin_dialog.instance();
    } else {
      return w.confirm_dialog.instance();
    }
  }

  // A full click: press and release at the same point, then render so the result is visible to the
  // next assertion.
  void click(float x, float y) {
    input().pointer_pressed(x, y, ui::PointerButton::Left);
    input().pointer_released(x, y, ui::PointerButton::Left);
    render();
  }
  // Sends the text as a key event and returns whether the focused item accepted it.
  ui::EventResult key(std::string_view text) {
    const ui::EventResult result = input().key_pressed(ui::KeyEvent{std::string(text), {}});
    render();
    return result;
  }
  // Moves focus to the node of `item` inside `dialog`, as a click or Tab would.
  void focus(ui::Component& dialog, const void* item) {
    input().set_focus(dialog.shared_from_this(), ui::item_node(dialog, item));
    render();
  }
  [[nodiscard]] client::Dialog active() { return window_->dialogs().active_dialog.get(); }

  std::vector<std::string> created;
  std::vector<std::string> removed;
  int deletes = 0;
  int revokes = 0;
};

constexpr std::uint32_t kDimmed = 0x231E2F;  // 0.48 of #252131 over the panel's #211C2D

// The panel (workspace item 228) sits at (410, 250), and the dialog sits 25, 73 inside it, which
// puts the content at (435, 323). The button at y 160 therefore lands at 323 + 160 = 483, and
// (440, 504) is 21 pixels into it.
TEST_F(ChannelDialogsTest, CreateDialogPlacesItsCellsAndPaintsTheButtonByState) {
  window_->dialogs().new_channel_name.set("вечерний-каток");
  const auto dialog = open<CreateChannelDialog>(2);
  ASSERT_TRUE(dialog);
  WorkspaceScreen& w = *window_->workspace();
  EXPECT_EQ(w.item_rect(228), (ui::ItemRect{410, 250, 460, 300}));
  EXPECT_EQ(dialog->item_rect(0), (ui::ItemRect{25, 73, 410, 202}));
  EXPECT_EQ(dialog->item_rect(4), (ui::ItemRect{0, 160, 410, 42})) << "button at (435, 483)";
  EXPECT_EQ(dialog->item_array().size(), 15U);
  const ui::ItemRect frame_rect = dialog->item_rect(2);
  EXPECT_EQ(frame_rect.height, 44);
  EXPECT_EQ(frame_rect.y, dialog->item_rect(1).height + 13);
  EXPECT_EQ(dialog->item_rect(6), (ui::ItemRect{13, 0, 384, 44}));

  QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 440, 504), 0x7855F6));
  // 323 is the panel's 250 plus the dialog's 73.
  const int frame_top = 323 + static_cast<int>(frame_rect.y);
  EXPECT_TRUE(near(pixel(image, 438, frame_top + 22), 0x15131E));
  EXPECT_TRUE(near(pixel(image, 640, frame_top), 0x3B344B));
  input().pointer_moved(440, 504);
  EXPECT_TRUE(near(pixel(frame(), 440, 504), 0x8B69FF));
  input().pointer_pressed(440, 504, ui::PointerButton::Left);
  EXPECT_TRUE(near(pixel(frame(), 440, 504), 0x6341D7));
  // Releasing away from the button ends the press without a click, and moving away clears the
  // hover, so the next pixel shows only the offline dimming.
  input().pointer_released(700, 700, ui::PointerButton::Left);
  input().pointer_moved(700, 700);
  window_->connection().online.set(false);
  EXPECT_TRUE(near(pixel(frame(), 440, 504), kDimmed));

  focus(*dialog, &dialog->form.entry.field.input);
  EXPECT_TRUE(near(pixel(frame(), 640, frame_top), 0xAC92FF)) << "focused input";
}

// Walks all twelve combinations of online, name and busy. The single space counts as a name, so
// only the empty string blocks on the name axis. The accessible enabled text must agree with
// `can_submit` each time.
TEST_F(ChannelDialogsTest, CreateDialogCanSubmitOnlyOnlineWithANameAndIdle) {
  const auto dialog = open<CreateChannelDialog>(2);
  for (const bool online : {false, true}) {
    for (const char* name : {"", " ", "a"}) {
      for (const bool busy : {false, true}) {
        window_->connection().online.set(online);
        window_->dialogs().new_channel_name.set(name);
        window_->connection().busy.set(busy);
        const bool expected = online && std::string(name) != "" && !busy;
        EXPECT_EQ(dialog->can_submit.get(), expected) << online << " '" << name << "' " << busy;
        EXPECT_EQ(dialog->item_a11y_text(create_button(), ui::A11yTextKind::Enabled),
                  expected ? "true" : "false");
      }
    }
  }
}

// Return in the field sends the name exactly as typed, the single space included, and it sends
// even offline. It refuses only an empty name or a busy window. A send closes the dialog; a
// refusal keeps it on `new_channel`.
TEST_F(ChannelDialogsTest, CreateDialogEnterSendsTheTextAsTypedUnlessEmptyOrBusy) {
  struct Case {
    const char* name;
    bool online;
    bool busy;
    bool sends;
  };
  for (const Case c : {Case{"", true, false, false}, Case{"a", true, true, false},
                       Case{" ", true, false, true}, Case{"офлайн", false, false, true}}) {
    created.clear();
    window_->connection().online.set(c.online);
    window_->connection().busy.set(c.busy);
    // Reset through `open_create_channel_dialog` on each round; the reopen at the end shows that
    // this leaves the field empty.
    window_->states().open_create_channel_dialog();
    const auto dialog = open<CreateChannelDialog>(2);
    focus(*dialog, &dialog->form.entry.field.input);
    dialog->form.entry.field.replace_text(c.name);
    EXPECT_EQ(window_->dialogs().new_channel_name.get(), c.name) << "linked both ways";
    key(ui::key::kReturn);
    EXPECT_EQ(created, c.sends ? std::vector<std::string>{c.name} : std::vector<std::string>{})
        << c.name;
    EXPECT_EQ(active(), c.sends ? Dialog::none : Dialog::new_channel) << c.name;
  }
  // Reopening after a submit shows an empty field with its placeholder.
  window_->states().open_create_channel_dialog();
  const auto reopened = open<CreateChannelDialog>(2);
  EXPECT_EQ(reopened->form.entry.field.input.text.get(), "");
  // A clip of false means the placeholder is visible.
  EXPECT_FALSE(reopened->form.entry.placeholder_visibility.clip.get());
  EXPECT_FALSE(reopened->form.entry.field.has_focus()) << "opening moves no focus";
}

// A click raises the callback once, and the button already holds focus at that moment. With the
// button focused, Return and space activate it, while other keys and Escape are rejected and leave
// the dialog open. While busy, both the click and the accessible default action do nothing. Once
// idle again, the same instance, not a rebuilt one, accepts the action.
TEST_F(ChannelDialogsTest, CreateButtonRaisesOnceByClickReturnOrSpaceAndNotWhileDisabled) {
  window_->dialogs().new_channel_name.set("a");
  auto dialog = open<CreateChannelDialog>(2);
  bool focused_when_raised = false;
  window_->channel().create_channel.set_handler([&](std::string name) {
    created.push_back(name);
    focused_when_raised = dialog->button.focus.has_focus.get_untracked();
  });
  click(440, 504);
  EXPECT_EQ(created, std::vector<std::string>{"a"});
  EXPECT_TRUE(focused_when_raised);
  EXPECT_EQ(active(), Dialog::none);

  for (const std::string_view pressed : {ui::key::kReturn, std::string_view(" ")}) {
    created.clear();
    dialog = open<CreateChannelDialog>(2);
    focus(*dialog, &dialog->button.focus);
    EXPECT_EQ(key("q"), ui::EventResult::Reject) << "other keys pass";
    EXPECT_EQ(key(ui::key::kEscape), ui::EventResult::Reject);
    EXPECT_EQ(active(), Dialog::new_channel);
    EXPECT_EQ(key(pressed), ui::EventResult::Accept);
    EXPECT_EQ(created, std::vector<std::string>{"a"});
    EXPECT_EQ(active(), Dialog::none);
  }

  created.clear();
  window_->connection().busy.set(true);
  dialog = open<CreateChannelDialog>(2);
  click(440, 504);
  dialog->perform_item_action(create_button(), ui::ActionDefault{});
  EXPECT_TRUE(created.empty());
  EXPECT_EQ(active(), Dialog::new_channel);
  window_->connection().busy.set(false);
  render();
  EXPECT_EQ(window_->workspace()->create_channel_dialog.instance(), dialog) << "in place";
  dialog->perform_item_action(create_button(), ui::ActionDefault{});
  EXPECT_EQ(created, std::vector<std::string>{"a"});
}

// Eighty wide letters overflow the 384-wide field window. The field keeps the caret visible by
// shifting the whole input through `form.entry.scroll`, which goes negative, instead of scrolling
// the input's own line.
TEST_F(ChannelDialogsTest, CreateFieldScrollsALongNameToKeepTheCaretInItsWindow) {
  const auto dialog = open<CreateChannelDialog>(2);
  focus(*dialog, &dialog->form.entry.field.input);
  for (int i = 0; i < 80; ++i) key("ш");
  const ui::TextInputItem& input = dialog->form.entry.field.input;
  // The input grows with its text, one pixel past it for the caret, and never scrolls its
  // own line.
  const float text_width = input.width.get() - 1;
  ASSERT_GT(text_width, 600);
  EXPECT_EQ(input.scroll_x.get(), 0);
  const float caret = dialog->form.entry.scroll.get() + text_width;
  // The caret's position in the window, scroll plus text width, must land just inside its right
  // edge.
  EXPECT_LE(caret, 382.5F);
  EXPECT_GE(caret, 380);
  key(ui::key::kHome);
  // Home brings the caret back to the start, and the offset returns to 0.
  EXPECT_EQ(dialog->form.entry.scroll.get(), 0);
  EXPECT_EQ(dialog->item_rect(9).x, 0);
}

// The panel is 460 by 370 at (410, 215), so the dialog content starts at (435, 288). The delete
// button at y 230 lands at 288 + 230 = 518, and 539 is 21 pixels into it. The invite button sits
// 12 below the intro, and revoke sits 54 below invite.
TEST_F(ChannelDialogsTest, AdminDialogPlacesItsButtonsAndDimsRevokeAndDelete) {
  const auto dialog = open<ChannelAdminDialog>(5);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->item_array().size(), 20U);
  EXPECT_EQ(window_->workspace()->item_rect(228), (ui::ItemRect{410, 215, 460, 370}));
  EXPECT_EQ(dialog->item_rect(0), (ui::ItemRect{25, 73, 410, 272}));
  EXPECT_EQ(dialog->item_rect(6), (ui::ItemRect{0, 230, 410, 42})) << "delete at (435, 518)";
  EXPECT_EQ(dialog->heading.text.get(), "#general");
  const ui::ItemRect invite = dialog->item_rect(3);
  const ui::ItemRect revoke = dialog->item_rect(4);
  EXPECT_EQ(invite.y, dialog->item_rect(2).y + dialog->item_rect(2).height + 12);
  EXPECT_EQ(revoke.y, invite.y + 54);

  QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 440, 539), 0x392631));
  EXPECT_TRUE(near(pixel(image, 437, 288 + static_cast<int>(invite.y) + 21), 0x3B2E5B));
  EXPECT_TRUE(near(pixel(image, 440, 288 + static_cast<int>(revoke.y) + 21), 0x211C2D));
  input().pointer_moved(440, 539);
  EXPECT_TRUE(near(pixel(frame(), 440, 539), 0x56303F));
  input().pointer_moved(700, 700);
  // Dimming holds both when offline and idle and when online and busy.
  for (const bool offline : {true, false}) {
    window_->connection().online.set(!offline);
    window_->connection().busy.set(!offline);
    EXPECT_TRUE(near(pixel(frame(), 440, 539), kDimmed)) << offline;
  }

  // A long name from the server is elided within the panel's content.
  window_->connection().busy.set(false);
  // A 60-letter name must stay clipped to the content. The strip from 846 to 867 lies between the
  // content's right edge at 435 + 410 = 845 and the panel's right edge at 410 + 460 = 870, and
  // must stay panel-coloured.
  window_->channel().channel_name.set(std::string(60, 'W'));
  image = frame();
  EXPECT_EQ(dialog->heading.text.get(), "#" + std::string(60, 'W')) << "re-texted in place";
  const int heading_y = 288 + static_cast<int>(dialog->item_rect(1).height / 2);
  for (int x = 846; x < 868; ++x) {
    EXPECT_TRUE(near(pixel(image, x, heading_y), 0x211C2D)) << x;
  }
}

// Tab moves from invite to revoke to delete. Escape is rejected while the dialog stays open. Space
// on delete replaces the dialog with the delete confirmation, and a click on revoke opens the
// revoke confirmation.
TEST_F(ChannelDialogsTest, AdminDialogActionsReplaceItWithTheirDialog) {
  auto dialog = open<ChannelAdminDialog>(5);
  focus(*dialog, &dialog->invite_button.focus);
  key(ui::key::kTab);
  EXPECT_TRUE(dialog->revoke_button.focus.has_focus.get());
  key(ui::key::kTab);
  EXPECT_TRUE(dialog->delete_button.focus.has_focus.get());
  EXPECT_EQ(key(ui::key::kEscape), ui::EventResult::Reject);
  EXPECT_EQ(active(), Dialog::channel_management);
  EXPECT_EQ(key(" "), ui::EventResult::Accept);
  EXPECT_EQ(active(), Dialog::confirm_delete_channel);

  dialog = open<ChannelAdminDialog>(5);
  click(440, 288 + dialog->item_rect(4).y + 21);
  EXPECT_EQ(active(), Dialog::confirm_revoke_invites);

  // Enter on invite opens the invite dialog afresh.
  window_->dialogs().dialog_status.set("old");
  window_->dialogs().invite_link.set("old");
  window_->dialogs().invite_uses.set(7);
  dialog = open<ChannelAdminDialog>(5);
  focus(*dialog, &dialog->invite_button.focus);
  EXPECT_EQ(key(ui::key::kReturn), ui::EventResult::Accept);
  EXPECT_EQ(active(), Dialog::invite);
  EXPECT_EQ(window_->dialogs().dialog_status.get(), "");
  EXPECT_EQ(window_->dialogs().invite_link.get(), "");
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 1);

  // Offline or busy: revoke and delete are inert by every path, invite still works.
  for (const bool offline : {true, false}) {
    window_->connection().online.set(!offline);
    window_->connection().busy.set(!offline);
    dialog = open<ChannelAdminDialog>(5);
    click(440, 539);
    // The click targets the revoke button's root by its node, 21 pixels into its height.
    click(440, 288 + dialog->item_rect(ui::node_of<&A::revoke_button, &ButtonCore::root>()).y + 21);
    dialog->perform_item_action(ui::accessible_node_of<&A::revoke_button>(), ui::ActionDefault{});
    dialog->perform_item_action(ui::accessible_node_of<&A::delete_button>(), ui::ActionDefault{});
    render();
    EXPECT_EQ(active(), Dialog::channel_management) << offline;
    dialog->perform_item_action(ui::accessible_node_of<&A::invite_button>(), ui::ActionDefault{});
    render();
    EXPECT_EQ(active(), Dialog::invite) << offline;
  }
}

// Kinds 6, 7 and 8 reuse the first instance and re-text it in place: the action label, the body
// and the workspace title all change with the kind.
TEST_F(ChannelDialogsTest, ConfirmDialogRetextsOneInstanceForEachKind) {
  struct Case {
    int dialog;
    const char* action;
    const char* body;
    const char* title;
  };
  const Case cases[] = {
      {6, "Удалить канал", "Канал и его история будут удалены.\nЭто действие нельзя отменить.",
       "Удалить канал?"},
      {7, "Удалить участника",
       "Участник потеряет доступ к этому каналу.\nПозже его можно будет пригласить снова.",
       "Удалить участника?"},
      {8, "Отозвать ссылки",
       "Все созданные ссылки этого канала\nперестанут принимать новых участников.",
       "Отозвать приглашения?"}};
  const std::weak_ptr<ConfirmDialog> first = open<ConfirmDialog>(6);
  for (const Case& c : cases) {
    const auto dialog = open<ConfirmDialog>(c.dialog);
    EXPECT_EQ(dialog, first.lock()) << "one instance serves 6, 7 and 8";
    EXPECT_EQ(dialog->item_array().size(), 14U);
    EXPECT_EQ(dialog->item_a11y_text(confirm_button(), ui::A11yTextKind::Label), c.action);
    EXPECT_EQ(dialog->item_a11y_text(ui::node_of<&ConfirmDialog::body>(), ui::A11yTextKind::Label),
              c.body);
    EXPECT_EQ(window_->workspace()->title.text.get(), c.title);
    const auto label = dialog->action_button.content.instance();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text.text.get(), c.action);
  }
  // Each kind raises its own callback once on confirm.
  window_->channel().pending_member_id.set("m1");
  // Each confirmation raises only its own callback, once, and closes. Kind 7 passes the pending
  // member id to `remove_member`.
  for (const int kind : {6, 7, 8}) {
    const auto dialog = open<ConfirmDialog>(kind);
    dialog->perform_item_action(confirm_button(), ui::ActionDefault{});
    render();
    EXPECT_EQ(active(), Dialog::none);
  }
  EXPECT_EQ(deletes, 1);
  EXPECT_EQ(removed, std::vector<std::string>{"m1"});
  EXPECT_EQ(revokes, 1);
}

// Cancel and action share the 410-wide row with a 10 gap. Each takes its preferred width plus an
// equal share of the remainder, so the two extras match. Only the action button shows a hover
// colour.
TEST_F(ChannelDialogsTest, ConfirmButtonsShareTheRowAndFollowBusy) {
  auto dialog = open<ConfirmDialog>(6);
  const ui::ItemRect row = dialog->item_rect(3);
  EXPECT_EQ(row, (ui::ItemRect{0, 160, 410, 42})) << "row at (435, 483)";
  const ui::ItemRect cancel = dialog->item_rect(4);
  const ui::ItemRect action = dialog->item_rect(5);
  EXPECT_EQ(cancel.x, 0);
  EXPECT_FLOAT_EQ(cancel.width + action.width + 10, 410);
  EXPECT_FLOAT_EQ(action.x, cancel.width + 10);
  const float cancel_extra = cancel.width - dialog->cancel_button.row_width_limits.get().preferred;
  const float action_extra = action.width - dialog->action_button.row_width_limits.get().preferred;
  EXPECT_GT(cancel_extra, 0);
  EXPECT_NEAR(cancel_extra, action_extra, 0.01);

  QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 440, 504), 0x3B2E5B));
  EXPECT_TRUE(near(pixel(image, 840, 504), 0x392631));
  input().pointer_moved(840, 504);
  EXPECT_TRUE(near(pixel(frame(), 840, 504), 0x56303F));
  input().pointer_moved(440, 504);
  EXPECT_TRUE(near(pixel(frame(), 440, 504), 0x3B2E5B)) << "no hover on cancel";
  window_->connection().busy.set(true);
  EXPECT_TRUE(near(pixel(frame(), 840, 504), kDimmed));

  // Busy: the action is inert by every path; cancel still closes, with no callback.
  click(840, 504);
  dialog->perform_item_action(confirm_button(), ui::ActionDefault{});
  render();
  EXPECT_EQ(active(), Dialog::confirm_delete_channel);
  EXPECT_EQ(dialog->item_a11y_text(confirm_button(), ui::A11yTextKind::Enabled), "false");
  focus(*dialog, &dialog->cancel_button.focus);
  EXPECT_EQ(key("x"), ui::EventResult::Reject);
  EXPECT_EQ(key(ui::key::kReturn), ui::EventResult::Accept);
  EXPECT_EQ(active(), Dialog::none);
  EXPECT_EQ(deletes, 0);
}

// The delete handler writes `invite` into `active_dialog`, yet the dialog still ends on `none`
// after Return and after space. The count of 2 shows one callback per key.
TEST_F(ChannelDialogsTest, ConfirmClosesAfterOneCallbackWhateverTheHandlerWrote) {
  window_->channel().delete_channel.set_handler([this] {
    ++deletes;
    window_->dialogs().active_dialog.set(Dialog::invite);
  });
  for (const std::string_view pressed : {ui::key::kReturn, std::string_view(" ")}) {
    const auto dialog = open<ConfirmDialog>(6);
    focus(*dialog, &dialog->action_button.focus);
    EXPECT_EQ(key(pressed), ui::EventResult::Accept);
    EXPECT_EQ(active(), Dialog::none);
  }
  EXPECT_EQ(deletes, 2);
  // Kind 7 passes an empty member id on unchanged.
  window_->channel().pending_member_id.set("");
  open<ConfirmDialog>(7);
  click(840, 504);
  EXPECT_EQ(removed, std::vector<std::string>{""});
}

// The check walks every node. Unlisted nodes must have no role, label, enabled text or actions.
// Text inputs skip the enabled comparison here, and it is checked separately for the create field.
TEST_F(ChannelDialogsTest, AccessibilityOfTheThreeDialogs) {
  struct Expect {
    std::uint32_t node;
    ui::ItemRole role;
    std::optional<std::string> label;
    std::optional<std::string> enabled;
    ui::ActionSet actions;
  };
  const auto check = [](ui::Component& dialog, const std::vector<Expect>& listed) {
    for (std::uint32_t node = 0; node < dialog.item_array().size(); ++node) {
      const Expect* e = nullptr;
      for (const Expect& x : listed) {
        if (x.node == node) e = &x;
      }
      EXPECT_EQ(dialog.item_role(node), e ? e->role : ui::ItemRole::None) << node;
      EXPECT_EQ(dialog.item_a11y_text(node, ui::A11yTextKind::Label), e ? e->label : std::nullopt)
          << node;
      if (!e || e->role != ui::ItemRole::TextInput) {
        EXPECT_EQ(dialog.item_a11y_text(node, ui::A11yTextKind::Enabled),
                  e ? e->enabled : std::nullopt)
            << node;
      }
      EXPECT_EQ(dialog.item_actions(node), e ? e->actions : ui::ActionSet{}) << node;
    }
  };
  window_->dialogs().new_channel_name.set("abc");
  const auto create = open<CreateChannelDialog>(2);
  check(*create,
        {{1,
          ui::ItemRole::Text,
          "Место для вашей компании. Приглашать друзей\nможно будет сразу после создания.",
          std::nullopt,
          {}},
         {7, ui::ItemRole::Text, "Например, вечерний-каток", std::nullopt, {}},
         {9, ui::ItemRole::TextInput, "Например, вечерний-каток", "true", ui::kTextInputActions},
         {10, ui::ItemRole::Button, "Создать канал", "true", ui::kButtonActions}});
  const std::uint32_t field =
      ui::accessible_node_of<&CreateChannelDialog::form, &OneFieldDialog::entry,
                             &OneLineField::field>();
  EXPECT_EQ(create->item_a11y_text(field, ui::A11yTextKind::Value), "abc");
  EXPECT_EQ(create->item_a11y_text(field, ui::A11yTextKind::Enabled), "true");

  // Opened while busy: invite stays enabled while revoke and delete read "false". Busy is still
  // set for the confirmation, so its action reads "false" and cancel reads "true".
  window_->connection().busy.set(true);
  const auto admin = open<ChannelAdminDialog>(5);
  check(*admin,
        {{1, ui::ItemRole::Text, "#general", std::nullopt, {}},
         {2, ui::ItemRole::Text, std::string(ChannelAdminDialog::kIntro), std::nullopt, {}},
         {7, ui::ItemRole::Button, "Создать приглашение", "true", ui::kButtonActions},
         {12, ui::ItemRole::Button, "Отозвать все приглашения", "false", ui::kButtonActions},
         {16, ui::ItemRole::Button, "Удалить канал", "false", ui::kButtonActions}});

  const auto confirm = open<ConfirmDialog>(8);
  check(*confirm, {{1,
                    ui::ItemRole::Text,
                    "Все созданные ссылки этого канала\nперестанут принимать новых участников.",
                    std::nullopt,
                    {}},
                   {6, ui::ItemRole::Button, "Отмена", "true", ui::kButtonActions},
                   {10, ui::ItemRole::Button, "Отозвать ссылки", "false", ui::kButtonActions}});
}

// Each vertical minimum is its texts wrapped at the 410 content width plus a constant for the
// fixed rows and spacing: 125, 186 and 78.
TEST_F(ChannelDialogsTest, VerticalMinimumsAreTheTextsPlusTheFixedRows) {
  const auto text_height = [this](const ui::TextItem& text) {
    return ui::text_limits(measurer_, text.style(), text.text.get(), ui::Orientation::Vertical, 410,
                           410)
        .min;
  };
  const auto create = open<CreateChannelDialog>(2);
  EXPECT_FLOAT_EQ(create->size_limits(ui::Orientation::Vertical).min,
                  text_height(create->form.lead) + 125);
  const auto admin = open<ChannelAdminDialog>(5);
  EXPECT_FLOAT_EQ(admin->size_limits(ui::Orientation::Vertical).min,
                  text_height(admin->heading) + text_height(admin->intro) + 186);
  const auto confirm = open<ConfirmDialog>(7);
  EXPECT_FLOAT_EQ(confirm->size_limits(ui::Orientation::Vertical).min,
                  text_height(confirm->body) + 78);
}

TEST_F(ChannelDialogsTest, ClosingReleasesEachDialogsLabelsAndIconInOrder) {
  struct Case {
    int dialog;
    std::vector<std::string> children;
  };
  const Case cases[] = {{2, {"CreateChannelPlusIcon", "CreateChannelLabel"}},
                        {5,
                         {"ChannelAdminInviteIcon", "ChannelAdminCreateInviteLabel",
                          "ChannelAdminRevokeLabel", "ChannelAdminDeleteLabel"}},
                        {6, {"ConfirmCancelLabel", "ConfirmActionLabel"}}};
  // Records teardown steps during closing. At depth 1 only the unregister steps are collected,
  // which gives the order in which each dialog releases its labels and icon.
  ui::TeardownTrace trace;
  context_->teardown_trace = &trace;
  for (const Case& c : cases) {
    window_->dialogs().active_dialog.set(Dialog{c.dialog});
    render();
    // Switching among 6, 7 and 8 keeps the one instance alive, so nothing is released until the
    // dialog closes.
    if (c.dialog == 6) {
      for (const int other : {7, 8, 6}) {
        window_->dialogs().active_dialog.set(Dialog{other});
        render();
      }
      EXPECT_TRUE(trace.entries().empty()) << "6, 7 and 8 release nothing";
    }
    window_->dialogs().active_dialog.set(Dialog::none);
    render();
    std::vector<std::string> children;
    for (const ui::TeardownTrace::Entry& entry : trace.entries()) {
      if (entry.depth == 1 && entry.step == ui::TeardownTrace::Step::Unregister) {
        children.push_back(entry.name);
      }
    }
    EXPECT_EQ(children, c.children) << c.dialog;
    ASSERT_FALSE(trace.entries().empty());
    // The dialog's own entry at depth 0 comes after all of its children.
    EXPECT_EQ(trace.entries().back().depth, 0) << "the dialog's own links go last";
    trace.clear();
  }
  context_->teardown_trace = nullptr;
}

// The smallest window, so that a thousand frames of a dialog stay quick under the
// sanitizers; one dialog per case.
class SmallWindowDialogsTest : public ChannelDialogsTest,
                               public ::testing::WithParamInterface<int> {
 protected:
  SmallWindowDialogsTest() : ChannelDialogsTest(620, 640) {}
};

// Accessibility is enabled so that each cycle also builds and drops the accessible objects. Growth
// across the cycles must stay under 32 KiB.
TEST_P(SmallWindowDialogsTest, AThousandOpensAndClosesLeaveTheHeapFlat) {
  ui::enable_accessibility(platform());
  const auto cycle = [this] {
    window_->dialogs().active_dialog.set(Dialog{GetParam()});
    render();
    window_->dialogs().active_dialog.set(Dialog::none);
    render();
  };
  // One open and one close per cycle, with a render after each so the dialog is actually built and
  // dropped.
  const std::ptrdiff_t grown = testing::heap_growth(100, 1000, cycle);
  // A leaked dialog per cycle would be kilobytes each.
  EXPECT_LT(grown, 32 * 1024);
}

// Create channel, channel administration, confirmation.
INSTANTIATE_TEST_SUITE_P(ChannelDialogs, SmallWindowDialogsTest, ::testing::Values(2, 5, 6));

}  // namespace
}  // namespace qm::client
