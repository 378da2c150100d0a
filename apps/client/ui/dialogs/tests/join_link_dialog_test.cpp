/*
 * Tests the join-link dialog through the dialog fixture: its item tree and layout, accessibility
 * answers, focus order, join and paste guards, how it behaves while joining, caret scrolling,
 * teardown order and rendered pixels. Each test opens the dialog the way the workspace does,
 * changes window state (connection, join link, status, joining flag), calls render() or settle(),
 * and then checks the dialog and the worker commands it queued. The redeemed() helper reads the
 * command queue. Its assertions expect each queued command to be handed out only once, so an
 * earlier join does not show up in a later check.
 */
#include "client/ui/dialogs/join_link_dialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "client/ui/testing/dialog_fixture.h"
#include "expect_fatal.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

namespace net = network;

using Stop = std::pair<ui::Component*, std::uint32_t>;
using J = JoinLinkDialog;

// The node accessibility sees for a member.
template <auto... Path>
std::uint32_t node() {
  return ui::accessible_node_of<Path...>();
}

constexpr std::string_view kLink =
    "quillmoor://invite/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr std::string_view kBusyText = "Дождись завершения текущего действия и попробуй ещё раз.";
constexpr std::string_view kOfflineText = "Нет соединения с сервером. Дождись подключения.";
constexpr std::string_view kEmptyText = "Вставь ссылку приглашения от друга.";

class JoinLinkDialogTest : public testing::DialogFixture {
 protected:
  // The connection starts online, so join guards that need a server only fail in tests that turn
  // it off.
  explicit JoinLinkDialogTest(int width = 1280, int height = 800) : DialogFixture(width, height) {
    window_->connection().online.set(true);
  }

  // As the workspace's join entries do.
  JoinLinkDialog& open() {
    // The status is cleared before the dialog opens, so every test starts with no status line,
    // which the layout checks rely on.
    window_->dialogs().dialog_status.set({});
    window_->dialogs().active_dialog.set(Dialog::join_link);
    render();
    // dialog() fetches the instance that render() just built, so open() has to render before it
    // returns.
    return dialog();
  }

  JoinLinkDialog& dialog() {
    const std::shared_ptr<JoinLinkDialog> instance =
        window_->workspace()->join_link_dialog.instance();
    EXPECT_TRUE(instance);
    return *instance;
  }

  std::string a11y(std::uint32_t index, ui::A11yTextKind kind) {
    return dialog().item_a11y_text(index, kind).value_or("<none>");
  }

  std::vector<std::string> redeemed() {
    std::vector<std::string> links;
    for (net::WorkerCommand& command : queued()) {
      // Only RedeemInvite commands are kept, in queue order. Any other worker command is skipped.
      if (auto* redeem = std::get_if<net::RedeemInvite>(&command)) links.push_back(redeem->invite);
    }
    return links;
  }
};

TEST_F(JoinLinkDialogTest, DeclaresItsTreeOnceAndLaysItOut) {
  JoinLinkDialog& d = open();
  const ui::ItemArray nodes = d.item_array();
  // 25 nodes are declared; four of them are dynamic and host their own component instances.
  ASSERT_EQ(nodes.size(), 25u);
  // Using .at() means a dynamic_index outside 0..3 throws instead of writing past the vector.
  std::vector<std::uint32_t> dynamic(4, 0);
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].kind == ui::NodeKind::Dynamic) dynamic.at(nodes[i].dynamic_index) = i;
  }
  EXPECT_EQ(dynamic, (std::vector<std::uint32_t>{15, 16, 21, 22}));
  const std::pair<std::uint32_t, std::uint32_t> parents[] = {
      {6, 0},   {7, 2},  {8, 2},   {9, 7},  {10, 7}, {11, 9}, {12, 10},
      {13, 12}, {14, 8}, {18, 14}, {19, 3}, {20, 6}, {24, 20}};
  for (auto [node, parent] : parents) EXPECT_EQ(nodes[node].parent, parent) << node;
  // A dynamic node has no fixed item of its own, so asking for it by index is fatal rather than
  // returning something.
  EXPECT_FATAL(d.item_at(15), "get_item_ref called on dynamic tree");
  EXPECT_EQ(JoinLinkPasteIcon::type().nodes.size(), 2u);
  EXPECT_EQ(JoinLinkPasteLabel::type().nodes.size(), 1u);
  EXPECT_EQ(JoinLinkSubmitIcon::type().nodes.size(), 2u);
  EXPECT_EQ(JoinLinkSubmitLabel::type().nodes.size(), 1u);
  const std::uint32_t hosts[] = {15, 16, 21, 22};
  for (std::uint32_t part = 0; part < 4; ++part) {
    // Each of the four parts has exactly one instance, and that instance is hosted at its dynamic
    // node.
    EXPECT_EQ(d.instance_range(part), (ui::InstanceRange{0, 1}));
    EXPECT_EQ(d.instance_at(part, 0).lock()->host_item()->index, hosts[part]);
  }

  // The frame gives the content 340 - 2 x 25 - 34 - 14 px.
  EXPECT_EQ(d.item_rect(0), (ui::ItemRect{25, 73, 410, 242}));
  // Node 7 and node 8 share the 410 px row: 290 px + an 8 px gap puts node 8 at x 298, and 298 +
  // 112 = 410.
  EXPECT_EQ(d.item_rect(7), (ui::ItemRect{0, 0, 290, 44}));
  EXPECT_EQ(d.item_rect(8), (ui::ItemRect{298, 0, 112, 42}));
  // Node 10 sits 13 px in, and 13 + 264 = 277 leaves 13 px to the right of it inside the 290 px
  // node 7.
  EXPECT_EQ(d.item_rect(10), (ui::ItemRect{13, 0, 264, 44}));
  EXPECT_EQ(d.item_rect(12), (ui::ItemRect{0, 0, 264, 44}));
  EXPECT_EQ(d.item_rect(13), (ui::ItemRect{0, 0, 264, 44}));
  EXPECT_EQ(d.item_rect(3), (ui::ItemRect{}));
  const float description = d.item_rect(1).height;
  EXPECT_EQ(d.item_rect(2).y, description + 14);
  EXPECT_EQ(d.item_rect(19).height, 0) << "no status text";
  // The status line starts below the description, a 14 px gap, the 44 px row 2 and another 14 px
  // gap.
  EXPECT_EQ(d.item_rect(19).y, description + 14 + 44 + 14);
  // 200 + 42 = 242, so the join row's bottom edge meets the bottom of the 242 px content.
  EXPECT_EQ(d.item_rect(6), (ui::ItemRect{0, 200, 410, 42})) << "at the bottom";
  EXPECT_EQ(d.item_rect(20), (ui::ItemRect{0, 0, 410, 42}));

  // The status line takes 36 px from the spacer; the join button stays at the bottom.
  const float spacer = d.item_rect(5).height;
  window_->dialogs().dialog_status.set("Некорректное приглашение. Скопируй полную ссылку у друга.");
  render();
  EXPECT_EQ(d.item_rect(19).height, 36);
  // The spacer shrinks by exactly what the status line grows, which keeps the total height at 242
  // and leaves node 6 at y 200.
  EXPECT_EQ(d.item_rect(5).height, spacer - 36);
  EXPECT_EQ(d.item_rect(6).y, 200);
  EXPECT_FALSE(d.status_visibility.clip.get());
}

TEST_F(JoinLinkDialogTest, AnswersRolesLabelsStatesAndActions) {
  JoinLinkDialog& d = open();
  using K = ui::A11yTextKind;
  struct Row {
    std::uint32_t node;
    ui::ItemRole role;
    std::string label;
    std::string enabled;
    ui::ActionSet actions;
  };
  const std::vector<Row> rows{
      {1,
       ui::ItemRole::Text,
       "Вставь ссылку от друга. Она добавит тебя\nв его канал с твоим текущим профилем.",
       "<none>",
       {}},
      {4,
       ui::ItemRole::Text,
       "Ctrl+V работает и в русской раскладке · Shift+Insert тоже",
       "<none>",
       {}},
      {11, ui::ItemRole::Text, "quillmoor://invite/…", "<none>", {}},
      {13, ui::ItemRole::TextInput, "quillmoor://invite/…", "true", ui::kTextInputActions},
      {14, ui::ItemRole::Button, "Вставить", "true", ui::kButtonActions},
      {19, ui::ItemRole::Text, "", "<none>", {}},
      {20, ui::ItemRole::Button, "Присоединиться", "true", ui::kButtonActions},
      {17, ui::ItemRole::None, "<none>", "<none>", {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(d.item_role(row.node), row.role) << row.node;
    EXPECT_EQ(a11y(row.node, K::Label), row.label) << row.node;
    EXPECT_EQ(a11y(row.node, K::Enabled), row.enabled) << row.node;
    EXPECT_EQ(d.item_actions(row.node), row.actions) << row.node;
  }
  // The field is editable when the dialog opens; only the joining flag disables it.
  EXPECT_EQ(a11y(node<&J::form, &OneFieldDialog::entry, &OneLineField::field>(), K::ReadOnly),
            "false");

  // Set value on the field writes the window's link.
  d.perform_item_action(node<&J::form, &OneFieldDialog::entry, &OneLineField::field>(),
                        ui::ActionSetValue{std::string(kLink)});
  EXPECT_EQ(window_->dialogs().join_link.get(), kLink);
  EXPECT_EQ(a11y(node<&J::form, &OneFieldDialog::entry, &OneLineField::field>(), K::Value), kLink);

  // While joining, the field, paste and submit report disabled, and the submit label switches to
  // its in-progress text.
  window_->dialogs().joining.set(true);
  render();
  EXPECT_EQ(a11y(node<&J::form, &OneFieldDialog::entry, &OneLineField::field>(), K::Enabled),
            "false");
  EXPECT_EQ(a11y(node<&J::paste>(), K::Enabled), "false");
  EXPECT_EQ(a11y(node<&J::submit>(), K::Enabled), "false");
  EXPECT_EQ(a11y(node<&J::submit>(), K::Label), "Присоединяемся…");
  clipboard_.set_text("quillmoor://invite/abc");
  d.perform_item_action(node<&J::paste>(), ui::ActionDefault{});
  // Neither action does anything while joining: the link is unchanged and no invite is queued.
  d.perform_item_action(node<&J::submit>(), ui::ActionDefault{});
  EXPECT_EQ(window_->dialogs().join_link.get(), kLink);
  EXPECT_TRUE(redeemed().empty());

  window_->dialogs().joining.set(false);
  window_->connection().online.set(false);
  window_->connection().connection_status.set("Сервер недоступен");
  render();
  // Offline, the hint is built from the connection's status text followed by a fixed sentence.
  EXPECT_EQ(a11y(node<&J::hint>(), K::Label),
            "Сервер недоступен. Для вступления нужно подключение к серверу.");
}

TEST_F(JoinLinkDialogTest, AccessibleWalkFollowsTheTree) {
  JoinLinkDialog& d = open();
  window_->dialogs().dialog_status.set("Ошибка");
  // A non-empty status makes node 19 part of the walk. Its entry falls between the paste button
  // and the hint text, which comes before the join button.
  render();
  const std::vector<std::string> expected{
      "12 Вставь ссылку от друга. Она добавит тебя\nв его канал с твоим текущим профилем.",
      "12 quillmoor://invite/…",
      "16 quillmoor://invite/…",
      "1 Вставить",
      "5 -",
      "12 Вставить",
      "12 Ошибка",
      "12 Ctrl+V работает и в русской раскладке · Shift+Insert тоже",
      "1 Присоединиться",
      "5 -",
      "12 Присоединиться",
  };
  EXPECT_EQ(testing::accessible_walk(*window_, d), expected);
}

TEST_F(JoinLinkDialogTest, FocusStartsInTheFieldAndTabsToPasteAndJoin) {
  // Text left in the window's join link from earlier is shown in the field when the dialog opens.
  window_->dialogs().join_link.set("left from before");
  JoinLinkDialog& d = open();
  EXPECT_EQ(focused(), Stop(&d, node<&J::form, &OneFieldDialog::entry, &OneLineField::field>()));
  EXPECT_EQ(d.form.entry.field.input.text.get(), "left from before");
  key(ui::key::kTab);
  // Tab moves from the field to node 17 and then to node 23, not to the button nodes 14 and 20.
  EXPECT_EQ(focused(), Stop(&d, 17));
  key(ui::key::kTab);
  EXPECT_EQ(focused(), Stop(&d, 23));
}

TEST_F(JoinLinkDialogTest, JoinGuardsSpeakInTheirOrder) {
  JoinLinkDialog& d = open();
  struct Case {
    const char* name;
    bool joining;
    bool busy;
    bool online;
    std::string link;
    std::string status;
    bool starts;
  };
  const std::vector<Case> cases{
      {"joining, busy and offline", true, true, false, std::string(kLink), "before", false},
      {"busy wins over offline", false, true, false, std::string(kLink), std::string(kBusyText),
       false},
      {"offline", false, false, false, std::string(kLink), std::string(kOfflineText), false},
      {"empty", false, false, true, "", std::string(kEmptyText), false},
      {"spaces go to the core", false, false, true, "   ",
       "Некорректное приглашение. Скопируй полную ссылку у друга.", false},
      {"a link", false, false, true, std::string(kLink), "", true},
  };
  for (const Case& c : cases) {
    window_->dialogs().joining.set(c.joining);
    window_->connection().busy.set(c.busy);
    window_->connection().online.set(c.online);
    window_->dialogs().join_link.set(c.link);
    window_->dialogs().dialog_status.set("before");
    render();
    d.join_action();
    EXPECT_EQ(window_->dialogs().dialog_status.get(), c.status) << c.name;
    // The joining flag ends up true if the join started or if it was already set before the call.
    EXPECT_EQ(window_->dialogs().joining.get(), c.starts || c.joining) << c.name;
    EXPECT_EQ(redeemed().size(), c.starts ? 1u : 0u) << c.name;
  }
}

TEST_F(JoinLinkDialogTest, PasteTakesOnlyALinkAndRefocusesTheField) {
  JoinLinkDialog& d = open();
  window_->dialogs().join_link.set("typed");
  render();
  clipboard_.set_text("not a link");
  // A clipboard without a link leaves the typed text alone, shows a message and still returns
  // focus to the field.
  click(d, node<&J::paste>());
  EXPECT_EQ(window_->dialogs().join_link.get(), "typed");
  EXPECT_EQ(window_->dialogs().dialog_status.get(),
            "В буфере нет ссылки Quillmoor. Скопируй приглашение у друга.");
  EXPECT_EQ(focused(), Stop(&d, node<&J::form, &OneFieldDialog::entry, &OneLineField::field>()));

  // Surrounding spaces and the trailing newline are trimmed, and the link replaces the field's
  // whole text.
  clipboard_.set_text(std::string("  ") + std::string(kLink) + "\n");
  click(d, node<&J::paste>());
  EXPECT_EQ(window_->dialogs().join_link.get(), kLink) << "the whole field is replaced";
  EXPECT_EQ(d.form.entry.field.input.text.get(), kLink);
  EXPECT_EQ(window_->dialogs().dialog_status.get(), "");
  EXPECT_EQ(focused(), Stop(&d, node<&J::form, &OneFieldDialog::entry, &OneLineField::field>()));

  // Ctrl+V in the Russian layout pastes into the field without the button's checks.
  window_->dialogs().join_link.set({});
  clipboard_.set_text("anything");
  render();
  // Because this goes through the field's own paste and not the button, a non-link like "anything"
  // is accepted.
  key("\u043c", {.control = true});
  EXPECT_EQ(window_->dialogs().join_link.get(), "anything");
}

TEST_F(JoinLinkDialogTest, JoiningMakesTheDialogInert) {
  JoinLinkDialog& d = open();
  window_->dialogs().join_link.set(std::string(kLink));
  render();
  // Enter in the focused field starts the join, just as the submit button does.
  key("\n");  // Enter in the field
  EXPECT_TRUE(window_->dialogs().joining.get());
  EXPECT_EQ(redeemed().size(), 1u);
  render();
  EXPECT_FALSE(d.form.entry.field.input.enabled.get());
  clipboard_.set_text("quillmoor://invite/other");
  click(d, node<&J::submit>());
  click(d, node<&J::paste>());
  key("\n");
  d.join_action();
  // While joining, a click on submit or paste, Enter and a direct join_action() all queue nothing
  // and leave the link unchanged.
  EXPECT_TRUE(redeemed().empty());
  EXPECT_EQ(window_->dialogs().join_link.get(), kLink);

  const auto cursor_over = [this, &d](std::uint32_t node) {
    const auto [x, y] = centre(d, node);
    input().pointer_moved(x, y);
    return input().mouse_cursor();
  };
  // Disabled buttons stop showing the pointer cursor while the join runs.
  EXPECT_NE(cursor_over(14), ui::MouseCursor::Pointer);
  EXPECT_NE(cursor_over(20), ui::MouseCursor::Pointer);

  // A refused invite brings the buttons back with the worker's text.
  commands_.updates.post_status("Приглашение отозвано");
  // The failure carries the worker's posted status into the dialog's status line and clears
  // joining, which enables the buttons again.
  commands_.updates.fail_redeem();
  settle();
  EXPECT_FALSE(window_->dialogs().joining.get());
  EXPECT_EQ(d.status.text.get(), "Приглашение отозвано");
  EXPECT_EQ(cursor_over(14), ui::MouseCursor::Pointer);
  EXPECT_EQ(cursor_over(20), ui::MouseCursor::Pointer);
  EXPECT_EQ(a11y(node<&J::submit>(), ui::A11yTextKind::Label), "Присоединиться");

  // A join that succeeds closes the dialog and empties the link.
  click(d, node<&J::submit>());
  EXPECT_EQ(redeemed().size(), 1u);
  // The weak reference lets the test check that the closed dialog is destroyed, not only hidden.
  const ui::ComponentWeak weak = d.weak_from_this();
  commands_.updates.finish_redeem(true);
  settle();
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none);
  EXPECT_EQ(window_->dialogs().join_link.get(), "");
  EXPECT_EQ(weak.lock(), nullptr);
}

TEST_F(JoinLinkDialogTest, LongLinkKeepsTheCaretInside) {
  JoinLinkDialog& d = open();
  window_->dialogs().join_link.set(std::string(kLink));
  render();
  key(ui::key::kEnd);
  // The field's text width minus one must be wider than the 264 px entry; otherwise End would not
  // need to scroll.
  const float text_width = d.form.entry.field.input.width.get() - 1;
  ASSERT_GT(text_width, 264);
  // Scrolling lines the text's end up with 262 px. For example, a 500 px text width gives a scroll
  // of 262 - 500 = -238.
  EXPECT_FLOAT_EQ(d.form.entry.scroll.get(), 262 - text_width);
  key("0");
  // Typing at the end keeps the same alignment with the new, wider text.
  EXPECT_FLOAT_EQ(d.form.entry.scroll.get(), 262 - (d.form.entry.field.input.width.get() - 1));
  key(ui::key::kHome);
  EXPECT_EQ(d.form.entry.scroll.get(), 0);
}

TEST_F(JoinLinkDialogTest, ClosingReleasesTheButtonPartsInOrder) {
  JoinLinkDialog& d = open();
  const ui::ComponentWeak weak = d.weak_from_this();
  ui::TeardownTrace trace;
  // The trace is attached only around this one render, so only the dialog's teardown is recorded.
  context_->teardown_trace = &trace;
  window_->dialogs().active_dialog.set(Dialog::none);
  render();
  context_->teardown_trace = nullptr;
  // The dialog unregisters first. Each of the four parts then finishes all its steps in
  // declaration order, and only after that does the dialog run its own self, parent and shared
  // steps.
  std::vector<std::string> expected{"JoinLinkDialog unregister"};
  for (const char* child :
       {"JoinLinkPasteIcon", "JoinLinkPasteLabel", "JoinLinkSubmitIcon", "JoinLinkSubmitLabel"}) {
    for (const char* step : {" unregister", " self", " parent", " shared"}) {
      expected.push_back(std::string("  ") + child + step);
    }
  }
  expected.insert(expected.end(),
                  {"JoinLinkDialog self", "JoinLinkDialog parent", "JoinLinkDialog shared"});
  EXPECT_EQ(trace.lines(), expected);
  EXPECT_EQ(weak.lock(), nullptr);
}

class JoinLinkDialogSnapshots : public JoinLinkDialogTest,
                                public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  // Each parameter pair is a window width and height, passed through to the fixture's window size.
  JoinLinkDialogSnapshots() : JoinLinkDialogTest(GetParam().first, GetParam().second) {}
};

TEST_P(JoinLinkDialogSnapshots, SitsInThePanelWithTheJoinButtonAtTheBottom) {
  JoinLinkDialog& d = open();
  const auto [width, height] = GetParam();
  const auto origin = ui::item_window_position(d.shared_from_this(), 0);
  ASSERT_TRUE(origin);
  EXPECT_EQ(*origin,
            (std::pair<float, float>{(width - 460) / 2.0F + 25, (height - 340) / 2.0F + 73}));
  const auto join_probe = [&] {
    // An offset of 221 px lands inside the join row, which spans 200 to 242 px in the content.
    return pixel(frame(), static_cast<int>(origin->first + 10),
                 static_cast<int>(origin->second + 221));
  };
  const auto paste_probe = [&] {
    const auto at = ui::item_window_position(d.shared_from_this(), 14);
    // 21 px down is halfway into the 42 px tall paste button.
    return pixel(frame(), static_cast<int>(at->first + 10), static_cast<int>(at->second + 21));
  };
  EXPECT_TRUE(near(join_probe(), 0x7855F6));
  EXPECT_TRUE(near(paste_probe(), 0x3B2E5B));
  window_->dialogs().joining.set(true);
  EXPECT_TRUE(near(join_probe(), 0x231E2F));
  EXPECT_TRUE(near(paste_probe(), 0x231E2F));
  if (width == 1280) {
    // At 1280 x 800 the origin is 435, 303, so 445, 524 is the join probe's point given in window
    // coordinates.
    EXPECT_TRUE(near(pixel(frame(), 445, 524), 0x231E2F));
    window_->dialogs().joining.set(false);
    EXPECT_TRUE(near(pixel(frame(), 445, 524), 0x7855F6));
  }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, JoinLinkDialogSnapshots,
                         ::testing::Values(std::pair{620, 640}, std::pair{1280, 800}));

}  // namespace
}  // namespace qm::client
