/*
 * Checks the workspace's own accessibility items, the composer row and the modal dialog layer. It
 * does so first through item_role, item_a11y_text, item_actions and perform_item_action, then
 * through Qt's accessibility bridge once enable_accessibility has been called on the platform. The
 * fixture starts online in channel c1, named general, and renders once; act() renders after every
 * action, so the next query sees the new state. A second fixture at 620 by 640 measures heap
 * growth over repeated cycles of opening, painting and closing dialogs and screens.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QWindow>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/ui/testing/heap_growth.h"
#include "client/ui/testing/main_window_fixture.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/a11y/accessible_bridge.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"

namespace qm::client {
namespace {

using W = WorkspaceScreen;

// The node accessibility sees for a member of the workspace.
template <auto... Path>
std::uint32_t node() {
  return ui::accessible_node_of<Path...>();
}

using ui::A11yTextKind;
using ui::ItemRole;

// Every one of these kinds is queried for each node, so a node that answers a kind it was not
// expected to answer fails.
constexpr A11yTextKind kKinds[] = {A11yTextKind::Enabled, A11yTextKind::Label,
                                   A11yTextKind::ReadOnly, A11yTextKind::Value};

class WorkspaceItemsTest : public testing::MainWindowFixture {
 protected:
  WorkspaceItemsTest() {
    window_->connection().online.set(true);
    window_->channel().channel_id.set("c1");
    window_->channel().channel_name.set("general");
    render();
  }

  WorkspaceScreen& workspace() { return *window_->workspace(); }
  std::optional<std::string> text(std::uint32_t node, A11yTextKind kind) {
    return workspace().item_a11y_text(node, kind);
  }
  void act(std::uint32_t node, ui::ItemAction action) {
    workspace().perform_item_action(node, action);
    render();
  }
};

TEST_F(WorkspaceItemsTest, OwnNodesAnswerTheirRolesTextsAndActionsAndNoOthers) {
  struct Row {
    std::uint32_t node;
    ItemRole role;
    std::uint32_t actions;
    std::vector<std::pair<A11yTextKind, std::string>> texts;
  };
  window_->channel().composer_text.set("hi");
  // Text in the composer and the invite dialog open: the composer-row controls report Enabled
  // false, while the dialog's close button reports true.
  window_->dialogs().active_dialog.set(Dialog::invite);
  render();
  const std::vector<Row> rows = {
      {155,
       ItemRole::Button,
       1,
       {{A11yTextKind::Label, "Эмодзи"}, {A11yTextKind::Enabled, "false"}}},
      {161,
       ItemRole::TextInput,
       96,
       {{A11yTextKind::Enabled, "false"},
        {A11yTextKind::ReadOnly, "false"},
        {A11yTextKind::Value, "hi"}}},
      {162, ItemRole::Text, 0, {{A11yTextKind::Label, "Выбери канал, чтобы начать разговор"}}},
      {163,
       ItemRole::Button,
       1,
       {{A11yTextKind::Label, "Отправить сообщение"}, {A11yTextKind::Enabled, "false"}}},
      {167, ItemRole::Text, 0, {{A11yTextKind::Label, "Enter — отправить"}}},
      {169, ItemRole::Text, 0, {{A11yTextKind::Label, "Свой круг. Без лишнего."}}},
      {239, ItemRole::Text, 0, {{A11yTextKind::Label, "Пригласить своих"}}},
      {242, ItemRole::Image, 0, {}},
      {243,
       ItemRole::Button,
       1,
       {{A11yTextKind::Label, "Закрыть"}, {A11yTextKind::Enabled, "true"}}},
  };
  std::set<std::uint32_t> listed;
  for (const Row& row : rows) {
    listed.insert(row.node);
    EXPECT_EQ(workspace().item_role(row.node), row.role) << row.node;
    EXPECT_EQ(workspace().item_actions(row.node).bits(), row.actions) << row.node;
    for (const A11yTextKind kind : kKinds) {
      std::optional<std::string> expected;
      for (const auto& [k, value] : row.texts) {
        // When no entry matches, expected stays nullopt, so an unlisted kind must answer nothing.
        if (k == kind) expected = value;
      }
      EXPECT_EQ(text(row.node, kind), expected) << row.node << " " << static_cast<int>(kind);
    }
  }
  // Every other node of the workspace's own answers nothing; the embedded parts' inner nodes
  // answer for themselves (their own tests).
  const std::pair<std::uint32_t, std::uint32_t> parts[] = {
      {7, 39}, {41, 117}, {122, 136}, {137, 148}, {171, 224}};
  // Part ranges are inclusive at both ends.
  const auto in_part = [&parts](std::uint32_t node) {
    return std::any_of(std::begin(parts), std::end(parts),
                       [node](auto range) { return node >= range.first && node <= range.second; });
  };
  // Sweeps indices 0 to 246. Each index that is neither listed nor inside a part range must have
  // no role, no actions and no text of any kind.
  for (std::uint32_t node = 0; node < 247; ++node) {
    if (listed.contains(node) || in_part(node)) continue;
    EXPECT_EQ(workspace().item_role(node), ItemRole::None) << node;
    EXPECT_EQ(workspace().item_actions(node).bits(), 0U) << node;
    for (const A11yTextKind kind : kKinds) EXPECT_EQ(text(node, kind), std::nullopt) << node;
  }
}

TEST_F(WorkspaceItemsTest, ButtonsAnswerAndActOnlyWhileTheComposerMay) {
  std::vector<std::string> sent;
  window_->channel().send_message.set_handler(
      [&sent](std::string t) { sent.push_back(std::move(t)); });
  // The fixture is online with a channel and an empty composer, so emoji is enabled and send is
  // not.
  EXPECT_EQ(text(node<&W::emoji_button>(), A11yTextKind::Enabled), "true");
  EXPECT_EQ(text(node<&W::send_button>(), A11yTextKind::Enabled), "false") << "nothing to send";
  // The emoji default action toggles the picker: open, then closed.
  act(node<&W::emoji_button>(), ui::ActionDefault{});
  EXPECT_TRUE(workspace().emoji_picker_open.get());
  act(node<&W::emoji_button>(), ui::ActionDefault{});
  EXPECT_FALSE(workspace().emoji_picker_open.get());

  // ActionSetValue writes through to the channel's composer_text, which then enables send.
  act(node<&W::composer>(), ui::ActionSetValue{"x"});
  EXPECT_EQ(window_->channel().composer_text.get(), "x");
  EXPECT_EQ(text(node<&W::composer>(), A11yTextKind::Value), "x");
  EXPECT_EQ(text(node<&W::send_button>(), A11yTextKind::Enabled), "true");
  act(node<&W::send_button>(), ui::ActionDefault{});
  EXPECT_EQ(sent, std::vector<std::string>{"x"});
  EXPECT_TRUE(workspace().composer.has_focus()) << "the focus goes back to the text";

  // Offline, busy, without a channel or under a dialog the buttons say so and do nothing.
  const auto disable = std::vector<std::function<void(bool)>>{
      [this](bool on) { window_->connection().online.set(!on); },
      [this](bool on) { window_->connection().busy.set(on); },
      [this](bool on) { window_->channel().channel_id.set(on ? "" : "c1"); },
      [this](bool on) { window_->dialogs().active_dialog.set(on ? Dialog{10} : Dialog::none); }};
  // Each condition is switched on alone, checked, then switched off with a render, so one
  // condition never hides another; sent must stay at the single earlier message.
  for (std::size_t i = 0; i < disable.size(); ++i) {
    disable[i](true);
    render();
    EXPECT_EQ(text(node<&W::emoji_button>(), A11yTextKind::Enabled), "false") << i;
    EXPECT_EQ(text(node<&W::send_button>(), A11yTextKind::Enabled), "false") << i;
    act(node<&W::emoji_button>(), ui::ActionDefault{});
    act(node<&W::send_button>(), ui::ActionDefault{});
    EXPECT_FALSE(workspace().emoji_picker_open.get()) << i;
    EXPECT_EQ(sent.size(), 1U) << i;
    disable[i](false);
    render();
  }
}

TEST_F(WorkspaceItemsTest, CloseButtonAnswersWhileModalAndItsActionCloses) {
  // For each of these dialog slots, the title label follows title.text and the close action clears
  // active_dialog.
  for (const int dialog : {1, 3, 10}) {
    window_->dialogs().active_dialog.set(Dialog{dialog});
    render();
    EXPECT_EQ(text(node<&W::title>(), A11yTextKind::Label), workspace().title.text.get());
    EXPECT_EQ(text(node<&W::close_button>(), A11yTextKind::Enabled), "true") << dialog;
    act(node<&W::close_button>(), ui::ActionDefault{});
    EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none) << dialog;
  }
}

// The first interface below `parent` whose role and name are these, depth first.
QAccessibleInterface* find(QAccessibleInterface* parent, QAccessible::Role role,
                           const QString& name) {
  // Checks a child before descending into it and skips children reported as null, so the first
  // match in depth-first order wins.
  for (int i = 0; i < parent->childCount(); ++i) {
    QAccessibleInterface* child = parent->child(i);
    if (child == nullptr) continue;
    if (child->role() == role && child->text(QAccessible::Name) == name) return child;
    if (QAccessibleInterface* found = find(child, role, name)) return found;
  }
  return nullptr;
}

TEST_F(WorkspaceItemsTest, TheCloseButtonReachesTheQtBridge) {
  // Accessibility is enabled before the window's root interface is queried; the close button is
  // then pressed through Qt's action interface.
  ui::enable_accessibility(platform());
  window_->dialogs().active_dialog.set(Dialog::join_link);
  render();
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&platform().qt_window());
  ASSERT_NE(root, nullptr);
  QAccessibleInterface* close = find(root, QAccessible::Button, QStringLiteral("Закрыть"));
  ASSERT_NE(close, nullptr);
  EXPECT_FALSE(close->state().disabled);
  close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  render();
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none);
}

TEST_F(WorkspaceItemsTest, AnOpenDialogIsOneNodeAndTheComposerIsDescribedByItsHint) {
  ui::enable_accessibility(platform());
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&platform().qt_window());
  ASSERT_NE(root, nullptr);
  // The composer is found as editable text with an empty name; its hint is exposed as the
  // description instead.
  QAccessibleInterface* composer = find(root, QAccessible::EditableText, QString());
  ASSERT_NE(composer, nullptr);
  EXPECT_EQ(composer->text(QAccessible::Description), QStringLiteral("Написать в #general"));
  EXPECT_TRUE(composer->state().editable);
  const QString title = QStringLiteral("Войти по приглашению");
  // No dialog node exists while no dialog is open.
  EXPECT_EQ(find(root, QAccessible::Dialog, title), nullptr);

  window_->dialogs().active_dialog.set(Dialog::join_link);
  render();
  QAccessibleInterface* dialog = find(root, QAccessible::Dialog, title);
  ASSERT_NE(dialog, nullptr);
  // Opening a dialog adds one modal node directly under the window root, and the dialog's heading
  // and close button hang under it.
  EXPECT_EQ(dialog->parent(), root);
  EXPECT_TRUE(dialog->state().modal);
  QAccessibleInterface* heading = find(root, QAccessible::StaticText, title);
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->parent(), dialog) << "the dialog's items are its own, not the window's";
  QAccessibleInterface* close = find(root, QAccessible::Button, QStringLiteral("Закрыть"));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->parent(), dialog);
  EXPECT_EQ(workspace().item_role(ui::node_of<&WorkspaceScreen::panel>()), ItemRole::None)
      << "the panel keeps the role it has";

  window_->dialogs().active_dialog.set(Dialog::none);
  render();
  EXPECT_EQ(find(root, QAccessible::Dialog, title), nullptr);
}

TEST_F(WorkspaceItemsTest, ComposerPlaceholderHintsAndRow) {
  WorkspaceScreen& w = workspace();
  EXPECT_EQ(w.placeholder.text.get(), "Написать в #general");
  EXPECT_FALSE(w.placeholder_wrapper.clip.get());
  window_->channel().composer_text.set("a");
  render();
  // The placeholder is hidden by turning on its wrapper's clip, not by changing its text.
  EXPECT_TRUE(w.placeholder_wrapper.clip.get()) << "hidden at the first character";
  window_->connection().online.set(false);
  render();
  // Offline, the placeholder switches to the choose-a-channel text.
  EXPECT_EQ(w.placeholder.text.get(), "Выбери канал, чтобы начать разговор");

  // 1280 wide: the box is 748 - 44 = 704, the buttons 7 in from its ends.
  EXPECT_EQ(w.composer_box_width.get(), 704);
  EXPECT_EQ(w.item_rect(152), (ui::ItemRect{7, 7, 34, 34}));
  EXPECT_EQ(w.item_rect(153), (ui::ItemRect{51, 7, 600, 36}));
  EXPECT_EQ(w.item_rect(154), (ui::ItemRect{661, 7, 36, 36}));
  EXPECT_EQ(w.item_rect(162), (ui::ItemRect{0, 0, 600, 36}));
  const ui::ItemRect left = w.item_rect(167);
  const ui::ItemRect right = w.item_rect(169);
  EXPECT_EQ(left.x, 0);
  EXPECT_GT(left.width, 0);
  EXPECT_FLOAT_EQ(right.x + right.width, 704) << "the right hint ends at the row's end";
  // The middle hint starts 8 after the left hint's end.
  EXPECT_FLOAT_EQ(w.item_rect(168).x, left.width + 8);
}

TEST_F(WorkspaceItemsTest, EnterSendsOnlyATextTheComposerMaySend) {
  std::vector<std::string> sent;
  window_->channel().send_message.set_handler(
      [&sent](std::string t) { sent.push_back(std::move(t)); });
  WorkspaceScreen& w = workspace();
  w.composer.focus(w);
  render();
  // The first Enter has an empty text and the second comes while busy; only the third reaches the
  // send handler.
  input().key_pressed(ui::KeyEvent{"\n", {}});
  EXPECT_TRUE(sent.empty()) << "an empty text";
  window_->channel().composer_text.set("hello");
  window_->connection().busy.set(true);
  render();
  input().key_pressed(ui::KeyEvent{"\n", {}});
  EXPECT_TRUE(sent.empty()) << "busy";
  window_->connection().busy.set(false);
  render();
  input().key_pressed(ui::KeyEvent{"\n", {}});
  EXPECT_EQ(sent, std::vector<std::string>{"hello"});
  EXPECT_EQ(window_->channel().composer_text.get(), "hello")
      << "the core clears it, not the composer";
}

TEST_F(WorkspaceItemsTest, PartActionsWriteTheMainWindow) {
  WorkspaceScreen& w = workspace();
  window_->connection().online.set(false);
  // Offline, both helpers fall back to the settings dialog; online, each opens its own dialog and
  // clears dialog_status.
  w.join_link_or_settings();
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::settings) << "offline: the settings";
  w.create_channel_or_settings();
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::settings);
  window_->connection().online.set(true);
  window_->dialogs().dialog_status.set("old");
  w.join_link_or_settings();
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::join_link);
  EXPECT_EQ(window_->dialogs().dialog_status.get(), "");
  w.create_channel_or_settings();
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::new_channel);
  w.open_channel_management();
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::channel_management);
  // request_member_removal stores the id in pending_member_id and asks for confirmation.
  w.request_member_removal("qm_1");
  EXPECT_EQ(window_->channel().pending_member_id.get(), "qm_1");
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::confirm_remove_member);

  // At the default width show_sidebar_if_narrow does nothing; after the resize to 700 it opens the
  // drawer.
  w.show_sidebar_if_narrow();
  EXPECT_FALSE(window_->channel().sidebar_open.get()) << "1280 wide";
  w.toggle_sidebar();
  EXPECT_TRUE(window_->channel().sidebar_open.get());
  resize(700, 640);
  render();
  window_->channel().sidebar_open.set(false);
  w.show_sidebar_if_narrow();
  EXPECT_TRUE(window_->channel().sidebar_open.get());
}

TEST_F(WorkspaceItemsTest, TabStaysInTheDialogLayerWhileModal) {
  WorkspaceScreen& w = workspace();
  // Focus starts in the composer; with a dialog over it every control outside is inert.
  w.composer.focus(w);
  window_->dialogs().active_dialog.set(Dialog{10});
  render();
  // Three forward and two backward Tabs: focus must stay on the close button after each, in both
  // directions.
  for (const bool backwards : {false, false, false, true, true}) {
    input().key_pressed(ui::KeyEvent{std::string(ui::key::kTab), {.shift = backwards}});
    render();
    EXPECT_TRUE(w.close_button.focus.has_focus.get()) << "the empty slot leaves the button alone";
    EXPECT_FALSE(w.composer.has_focus());
  }
  window_->dialogs().active_dialog.set(Dialog::none);
  render();
  // After the dialog closes, one Tab moves focus off the close button.
  input().key_pressed(ui::KeyEvent{std::string(ui::key::kTab), {}});
  render();
  EXPECT_FALSE(w.close_button.focus.has_focus.get()) << "the closed layer leaves the chain";
}

// The whole road of opening and closing, painting and input included, leaves nothing behind.
class WorkspaceHeapTest : public testing::MainWindowFixture {
 protected:
  // 620 wide, below the 780 at which the bar tests get the wide layout.
  WorkspaceHeapTest() : MainWindowFixture(620, 640) {}
};

TEST_F(WorkspaceHeapTest, OpeningAndClosingEachSlotLeavesTheHeapFlat) {
  render();
  for (const int dialog : {1, 2, 3, 4, 5, 6, 9}) {
    // Painted while open; closing tears the dialog down, and the next frame repaints.
    const std::ptrdiff_t grown = testing::heap_growth(300, 1000, [&] {
      window_->dialogs().active_dialog.set(Dialog{dialog});
      render();
      window_->dialogs().active_dialog.set(Dialog::none);
      // Closing is followed by update_dynamic_nodes, not render, before the cycle repeats.
      window_->update_dynamic_nodes();
    });
    // Less than half of the smallest dialog per cycle: one leaked dialog would show.
    EXPECT_LT(grown, static_cast<std::ptrdiff_t>(1000 * sizeof(ConfirmDialog) / 2)) << dialog;
  }
}

TEST_F(WorkspaceHeapTest, SwitchingScreensLeavesTheHeapFlat) {
  render();
  const std::ptrdiff_t grown = testing::heap_growth(100, 100, [&] {
    // Each cycle switches onboarding on and off, rendering both states, so both screens are built
    // and torn down again.
    window_->onboarding_state().onboarding_active.set(true);
    render();
    window_->onboarding_state().onboarding_active.set(false);
    render();
  });
  // A leaked screen holds hundreds of items: far more than this.
  EXPECT_LT(grown, 64 * 1024);
}

}  // namespace
}  // namespace qm::client
