/*
 * Checks the workspace screen through a main-window fixture whose window starts at 1280 by 800.
 * Each test sets window state, calls render() or frame() to update or paint, and then reads item
 * rects by node index, conditional instances, property values or pixels. The first test pins node
 * indices such as 3 (conversation column), 40 (channel column), 121 (composer area) and 228
 * (dialog panel), so any change to the tree's shape renumbers every later expectation. Pointer and
 * key input go through the fixture's dispatcher, and advance() moves the animation clock.
 */
#include "client/ui/workspace/workspace_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/testing/main_window_fixture.h"
#include "expect_fatal.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

using WorkspaceScreenTest = testing::MainWindowFixture;

// Walks the flat item array once and records, for each dynamic index, the node that carries it.
// The result must match expected exactly, which pins both the node indices and the dynamic
// indices.
TEST_F(WorkspaceScreenTest, NumbersTheTreeAndItsDynamicNodes) {
  render();
  WorkspaceScreen& w = *window_->workspace();
  const ui::ItemArray nodes = w.item_array();
  // There are 247 nodes, so item_at(247) below is the first index past the end.
  ASSERT_EQ(nodes.size(), 247u);
  const std::uint32_t expected[] = {119, 149, 156, 164, 5,   244, 231, 232, 233, 234, 235,
                                    236, 237, 23,  27,  31,  37,  45,  46,  62,  69,  49,
                                    95,  96,  51,  101, 102, 103, 115, 123, 133, 134, 128,
                                    146, 138, 139, 140, 175, 189, 178, 219};
  // Holds indices 0 to 40. An index that no node carries stays 0 and fails the comparison.
  std::vector<std::uint32_t> dynamic(41, 0);
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].kind == ui::NodeKind::Dynamic) {
      ASSERT_LT(nodes[i].dynamic_index, 41u);
      dynamic[nodes[i].dynamic_index] = i;
    }
  }
  EXPECT_EQ(dynamic, std::vector<std::uint32_t>(std::begin(expected), std::end(expected)));
  // Parents the layout relies on: the embedded parts' roots and the frame.
  const std::pair<std::uint32_t, std::uint32_t> parents[] = {
      {1, 0},     {40, 2},    {118, 3},   {120, 3},   {121, 3},   {150, 121}, {151, 121},
      {155, 152}, {161, 159}, {162, 160}, {163, 154}, {170, 4},   {225, 6},   {228, 226},
      {230, 228}, {239, 230}, {242, 238}, {243, 241}, {246, 243}, {22, 11},   {41, 40},
      {19, 18},   {35, 15},   {36, 16},   {129, 124}, {131, 125}, {132, 127}, {136, 132}};
  // The node is streamed with each failure so it names the pair that broke.
  for (auto [node, parent] : parents) EXPECT_EQ(nodes[node].parent, parent) << node;

  // Node 5 holds dynamic index 4 in the table above, so it has no plain item to return.
  EXPECT_FATAL(w.item_at(5), "get_item_ref called on dynamic tree");
  EXPECT_FATAL(w.item_at(247), "index out of bounds: the len is 247 but the index is 247");
  // With 41 dynamic nodes, the valid indices are 0 to 40.
  EXPECT_FATAL(w.instance_range(41), "invalid dyn_index 41");
}

// There are three layouts. Below 780, only the 72-wide rail and the conversation show. From 780,
// the 228-wide channel column sits at 72 to 300. From 1100, the 232-wide members column also takes
// the right edge, e.g. at 1100 the conversation gets 1100 - 300 - 232 = 568.
TEST_F(WorkspaceScreenTest, ColumnsFollowTheWindowWidth) {
  struct Case {
    int width;
    float conversation_x;
    float conversation_width;
  };
  // The cases come in pairs on either side of a breakpoint: 779/780 and 1099/1100.
  for (const Case c : {Case{620, 72, 548}, Case{779, 72, 707}, Case{780, 300, 480},
                       Case{1099, 300, 799}, Case{1100, 300, 568}, Case{1280, 300, 748}}) {
    resize(c.width, 800);
    render();
    WorkspaceScreen& w = *window_->workspace();
    EXPECT_EQ(w.conversation_width.get(), c.conversation_width) << c.width;
    EXPECT_EQ(w.item_rect(3), (ui::ItemRect{c.conversation_x, 0, c.conversation_width, 800}));
    // The channel column keeps this rect even at widths where it is not shown.
    EXPECT_EQ(w.item_rect(40), (ui::ItemRect{72, 0, 228, 800}));
    // The members column's rect is computed at every width, e.g. x 388 at a width of 620.
    EXPECT_EQ(w.item_rect(170), (ui::ItemRect{c.width - 232.0F, 0, 232, 800}));
    // The header (118) and the composer area (121) are measured inside the conversation column: 77
    // high at the top, and 98 high ending at 800.
    EXPECT_EQ(w.item_rect(118), (ui::ItemRect{0, 0, c.conversation_width, 77}));
    EXPECT_EQ(w.item_rect(121), (ui::ItemRect{0, 702, c.conversation_width, 98}));
    EXPECT_EQ(w.item_rect(228).height, 300) << "answered while no dialog is open";
  }
}

// The 0x1D1B29 probes sit near the bottom edge, inside the composer area, so each one tells
// whether the conversation covers that x. At 1280 it spans 300 to 1048, so 674 hits it, while 200
// (channel column) and 1200 (members column) do not.
TEST_F(WorkspaceScreenTest, RegionsShowAtTheirBreakpoints) {
  QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 674, 795), 0x1D1B29));
  EXPECT_FALSE(near(pixel(image, 200, 795), 0x1D1B29));
  EXPECT_FALSE(near(pixel(image, 1200, 795), 0x1D1B29));
  // At 779 the conversation starts at 72, so x 200 falls inside it; y 635 stays inside the
  // composer area of the 640-high window.
  resize(779, 640);
  EXPECT_TRUE(near(pixel(frame(), 200, 635), 0x1D1B29));
  // At 780 the channel column returns over 72 to 300 and pushes the conversation to start at 300,
  // so 310 hits it.
  resize(780, 640);
  image = frame();
  EXPECT_FALSE(near(pixel(image, 200, 635), 0x1D1B29));
  EXPECT_TRUE(near(pixel(image, 310, 635), 0x1D1B29));
  // At 1099 the conversation runs to the right edge; at 1100 the members column takes 868 to 1100
  // and covers 1080.
  resize(1099, 800);
  EXPECT_TRUE(near(pixel(frame(), 1080, 795), 0x1D1B29));
  resize(1100, 800);
  EXPECT_FALSE(near(pixel(frame(), 1080, 795), 0x1D1B29));
}

// An instance_range whose end is 0 means that conditional slot is empty.
TEST_F(WorkspaceScreenTest, ConditionalsFollowTheirConditions) {
  render();
  WorkspaceScreen& w = *window_->workspace();
  for (std::uint32_t constant : {2u, 3u, 5u}) {
    EXPECT_EQ(w.instance_range(constant).end, 1u) << "built on the first update";
  }
  // Any non-empty status, even a single space, brings the banner; the empty string removes it.
  window_->dialogs().dialog_status.set(" ");
  render();
  EXPECT_NE(w.banner.instance(), nullptr);
  window_->dialogs().dialog_status.set("");
  render();
  EXPECT_EQ(w.banner.instance(), nullptr);

  // The overlay sidebar needs both sidebar_open and a width below the inline column's breakpoint.
  // Widening to 780 drops it while sidebar_open stays true.
  resize(779, 640);
  window_->channel().sidebar_open.set(true);
  render();
  EXPECT_NE(w.sidebar.instance(), nullptr);
  resize(780, 640);
  render();
  EXPECT_EQ(w.sidebar.instance(), nullptr) << "the inline column shows instead";

  // Moving between dialogs that share the confirm slot keeps the same instance pointer. Moving to
  // another dialog empties that slot and fills the new dialog's own slot.
  window_->dialogs().active_dialog.set(Dialog::confirm_delete_channel);
  render();
  const auto confirm = w.confirm_dialog.instance();
  ASSERT_NE(confirm, nullptr);
  window_->dialogs().active_dialog.set(Dialog::confirm_revoke_invites);
  render();
  EXPECT_EQ(w.confirm_dialog.instance(), confirm) << "one instance for 6, 7 and 8";
  window_->dialogs().active_dialog.set(Dialog::new_channel);
  render();
  EXPECT_EQ(w.confirm_dialog.instance(), nullptr);
  EXPECT_NE(w.create_channel_dialog.instance(), nullptr);
  window_->dialogs().active_dialog.set(Dialog::invite);
  render();
  EXPECT_EQ(w.create_channel_dialog.instance(), nullptr);
  EXPECT_NE(w.invite_dialog.instance(), nullptr);
  // The values 0, 10 and -1 all leave every dialog content slot, 6 to 12, empty.
  for (int none : {0, 10, -1}) {
    window_->dialogs().active_dialog.set(Dialog{none});
    render();
    for (std::uint32_t d = 6; d <= 12; ++d) EXPECT_EQ(w.instance_range(d).end, 0u) << none;
  }
}

// At 1280 by 800, a 460 by 300 panel is centred at (410, 250). The close button sits 25 in from
// the panel's corner plus 380 along the title row, so it covers x 815 to 845 and y 275 to 305;
// that is why 830,277 is clicked below.
TEST_F(WorkspaceScreenTest, DialogFrameClosesByBackdropAndCloseButtonOnly) {
  window_->dialogs().active_dialog.set(Dialog{10});
  QImage image = frame();
  WorkspaceScreen& w = *window_->workspace();
  EXPECT_EQ(w.item_rect(228), (ui::ItemRect{410, 250, 460, 300}));
  // The three probes are the panel interior, the title icon's 34-wide box at x 435 to 469, and the
  // point that showed 0x1D1B29 before the dialog covered it.
  EXPECT_TRUE(near(pixel(image, 640, 450), 0x211C2D));
  EXPECT_TRUE(near(pixel(image, 438, 292), 0x3B2C51));
  EXPECT_TRUE(near(pixel(image, 674, 795), 0x0D0B14));
  EXPECT_EQ(w.title.text.get(), "Отозвать приглашения?");

  // Neither a click at the panel's centre nor Escape changes the active dialog.
  input().pointer_pressed(640, 450, ui::PointerButton::Left);
  input().pointer_released(640, 450, ui::PointerButton::Left);
  render();
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog{10}) << "the panel swallows the click";
  input().key_pressed(ui::KeyEvent{std::string(ui::key::kEscape), {}});
  render();
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog{10});

  input().pointer_pressed(830, 277, ui::PointerButton::Left);
  input().pointer_released(830, 277, ui::PointerButton::Left);
  render();
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none);

  // Settings is 610 high, so its panel spans x 410 to 870 and the point 100,100 lands outside it.
  window_->dialogs().active_dialog.set(Dialog::settings);
  render();
  input().pointer_pressed(100, 100, ui::PointerButton::Left);
  input().pointer_released(100, 100, ui::PointerButton::Left);
  render();
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none)
      << "a backdrop click closes any dialog";
}

// For dialogs 1 to 10, the panel is 460 wide at x 410 and y (800 - height) / 2, e.g. 95 for height
// 610. The content slot starts at y 73 (title row 25 + 34 + 14) and stops 25 above the panel's
// bottom, hence height - 98.
TEST_F(WorkspaceScreenTest, DialogFramePlacesTitleRowCloseButtonAndContent) {
  struct Case {
    int dialog;
    const char* title;
    const char* icon;
    float height;
  };
  const Case cases[] = {{1, "Настройки и о программе", "settings", 610},
                        {2, "Новый канал", "plus", 300},
                        {3, "Пригласить своих", "link", 590},
                        {4, "Войти по приглашению", "link", 340},
                        {5, "Управление каналом", "shield", 370},
                        {6, "Удалить канал?", "link", 300},
                        {7, "Удалить участника?", "link", 300},
                        {8, "Отозвать приглашения?", "link", 300},
                        {9, "Громкость пользователя", "link", 500},
                        {10, "Отозвать приглашения?", "link", 300}};
  for (const Case& c : cases) {
    window_->dialogs().active_dialog.set(Dialog{c.dialog});
    render();
    WorkspaceScreen& w = *window_->workspace();
    EXPECT_EQ(w.title.text.get(), c.title);
    EXPECT_EQ(w.title_icon.icon_name.get(), c.icon);
    EXPECT_EQ(w.item_rect(228), (ui::ItemRect{410, (800 - c.height) / 2, 460, c.height}));
    EXPECT_EQ(w.item_rect(230), (ui::ItemRect{25, 25, 410, 34}));
    EXPECT_EQ(w.item_rect(238), (ui::ItemRect{0, 0, 34, 34}));
    EXPECT_EQ(w.item_rect(239).x, 44);
    EXPECT_EQ(w.item_rect(241), (ui::ItemRect{380, 0, 30, 30}));
    // The one content present fills the slot below the title row.
    int contents = 0;
    // Slots 6 to 12 hold the dialog contents; an empty range has first equal to end.
    for (std::uint32_t slot = 6; slot <= 12; ++slot) {
      const ui::InstanceRange range = w.instance_range(slot);
      if (range.end == range.first) continue;
      ++contents;
      const auto content = w.instance_at(slot, range.first).lock();
      EXPECT_EQ(content->item_rect(0), (ui::ItemRect{25, 73, 410, c.height - 98})) << c.dialog;
    }
    // Dialog 10 shows the frame and its title with no content.
    EXPECT_EQ(contents, c.dialog == 10 ? 0 : 1) << c.dialog;
  }
  // The close icon is centred in its button.
  const auto icon = window_->workspace()->close_button.content.instance();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->cell.x.get(), 5);
  EXPECT_EQ(icon->icon.image.y.get(), 5);

  // At 1000 wide, the panel moves to (1000 - 460) / 2 = 270. At 620 by 640, the 610-high settings
  // panel sits at (80, 15), so 108,57 falls in its title icon box (105 to 139 by 40 to 74) and
  // shows the same colour as 438,292 above.
  resize(1000, 800);
  window_->dialogs().active_dialog.set(Dialog::new_channel);
  render();
  EXPECT_EQ(window_->workspace()->item_rect(228).x, 270);
  resize(620, 640);
  window_->dialogs().active_dialog.set(Dialog::settings);
  const QImage image = frame();
  EXPECT_EQ(window_->workspace()->item_rect(228), (ui::ItemRect{80, 15, 460, 610}));
  EXPECT_TRUE(near(pixel(image, 108, 57), 0x3B2C51));
}

// The pointer sits on the close button of this 300-high panel. It shows one colour on hover and
// another while pressed, before any release.
TEST_F(WorkspaceScreenTest, CloseButtonShowsHoverAndPress) {
  window_->dialogs().active_dialog.set(Dialog{10});
  render();
  input().pointer_moved(830, 277);
  EXPECT_TRUE(near(pixel(frame(), 830, 277), 0x2F293E));
  input().pointer_pressed(830, 277, ui::PointerButton::Left);
  EXPECT_TRUE(near(pixel(frame(), 830, 277), 0x332C45));
}

// Runs twice, closing once by newline and once by space. Focus is requested by hand so the keys
// reach the close button.
TEST_F(WorkspaceScreenTest, OnlyEnterOrSpaceOnTheFocusedCloseButtonClose) {
  for (const char* closing : {"\n", " "}) {
    window_->dialogs().active_dialog.set(Dialog::invite);
    render();
    WorkspaceScreen& w = *window_->workspace();
    ui::request_focus(w, ui::item_node(w, &w.close_button.focus));
    render();
    ASSERT_TRUE(w.close_button.focus.has_focus.get());
    // The focused button refuses these other keys, and the invite dialog stays open.
    for (const char* inert : {"\x1b", "a", "q"}) {
      EXPECT_EQ(input().key_pressed(ui::KeyEvent{inert, {}}), ui::EventResult::Reject);
      render();
      EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::invite) << inert;
    }
    EXPECT_EQ(input().key_pressed(ui::KeyEvent{closing, {}}), ui::EventResult::Accept);
    render();
    EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none);
  }
  // A click gives the button the focus before it closes.
  window_->dialogs().active_dialog.set(Dialog::invite);
  render();
  WorkspaceScreen& w = *window_->workspace();
  bool focused_when_closed = false;
  // Replaces the close handler to record whether the button had focus at the moment the close ran;
  // get_untracked keeps this read out of any binding.
  w.close_dialog.set_handler([&] {
    focused_when_closed = w.close_button.focus.has_focus.get_untracked();
    window_->dialogs().active_dialog.set(Dialog::none);
  });
  // The invite panel is 590 high, so it starts at y 105 and its close button covers y 130 to 160;
  // 830,140 hits it.
  input().pointer_pressed(830, 140, ui::PointerButton::Left);
  input().pointer_released(830, 140, ui::PointerButton::Left);
  render();
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none);
  EXPECT_TRUE(focused_when_closed);
}

// Samples the panel centre, 640,450, which holds the layer's colour once the layer is opaque.
TEST_F(WorkspaceScreenTest, DialogLayerFadesInOverTheAnimationAndHidesAtOnce) {
  const ui::Color closed = pixel(frame(), 640, 450);
  window_->settings().reduce_motion.set(false);
  render();
  window_->dialogs().active_dialog.set(Dialog{10});
  const ui::Color start = pixel(frame(), 640, 450);
  EXPECT_EQ(start, closed);
  // With reduce_motion off, the fade lasts 160 ms: after 80 ms the opacity is 0.5, and after the
  // second 80 ms it is full.
  advance(std::chrono::milliseconds(80));
  // Linear: half way at half the duration. (The painter fades each item of the layer on its
  // own rather than the layer as one picture, so the pixel is not a plain blend of the two.)
  EXPECT_FLOAT_EQ(window_->workspace()->dialog_layer.opacity.get_untracked(), 0.5F);
  const ui::Color middle = pixel(frame(), 640, 450);
  EXPECT_NE(middle, start);
  EXPECT_FALSE(near(middle, 0x211C2D));
  advance(std::chrono::milliseconds(80));
  EXPECT_TRUE(near(pixel(frame(), 640, 450), 0x211C2D));
  // Another dialog keeps the layer opaque (seen in the panel's margin beside its content).
  window_->dialogs().active_dialog.set(Dialog::channel_management);
  EXPECT_TRUE(near(pixel(frame(), 420, 450), 0x211C2D));
  // Closing drops the layer in the same frame, with no fade-out.
  window_->dialogs().active_dialog.set(Dialog::none);
  EXPECT_EQ(pixel(frame(), 640, 450), closed);

  // With reduce_motion on, the fade is skipped entirely.
  window_->settings().reduce_motion.set(true);
  render();
  window_->dialogs().active_dialog.set(Dialog::new_channel);
  EXPECT_TRUE(near(pixel(frame(), 640, 450), 0x211C2D)) << "opaque in the first frame";
}

// At 1280 the conversation column is 748 wide, and both composer rows are inset 22 on each side,
// leaving 704.
TEST_F(WorkspaceScreenTest, ComposerAreaRowsAndItsAnimatedHeight) {
  render();
  WorkspaceScreen& w = *window_->workspace();
  EXPECT_EQ(w.item_rect(150), (ui::ItemRect{22, 8, 704, 50}));
  EXPECT_EQ(w.item_rect(151), (ui::ItemRect{22, 67, 704, 14}));
  // The open picker grows the composer area by 48, from 98 to 146, and moves the rows down: 8 to
  // 54 and 67 to 113.
  w.emoji_picker_open.set(true);
  render();
  EXPECT_EQ(w.item_rect(121).height, 146);
  EXPECT_EQ(w.item_rect(150).y, 54) << "below the picker's row";
  EXPECT_EQ(w.item_rect(151).y, 113);

  // Closing with motion on and waiting the full 160 ms settles the height at 98 before the
  // animated opening starts.
  window_->settings().reduce_motion.set(false);
  render();
  w.emoji_picker_open.set(false);
  render();
  advance(std::chrono::milliseconds(160));
  render();
  ASSERT_EQ(w.item_rect(121).height, 98);
  w.emoji_picker_open.set(true);
  render();
  // Half way, at 80 ms, the height is 122, the midpoint of 98 and 146. In the same frame the chat
  // view shrinks to 601.
  advance(std::chrono::milliseconds(80));
  render();
  EXPECT_EQ(w.item_rect(121).height, 122);
  EXPECT_EQ(w.item_rect(120).height, 800 - 77 - 122) << "the chat view follows frame by frame";
  advance(std::chrono::milliseconds(80));
  render();
  EXPECT_EQ(w.item_rect(121).height, 146);
}

// Window state reaches the input on render, while replace_text writes back to window state with no
// render in between.
TEST_F(WorkspaceScreenTest, ComposerTextIsLinkedBothWays) {
  window_->channel().composer_text.set("hello");
  render();
  WorkspaceScreen& w = *window_->workspace();
  EXPECT_EQ(w.composer.input.text.get(), "hello");
  w.composer.replace_text("typed");
  EXPECT_EQ(window_->channel().composer_text.get(), "typed");
}

// Resetting the fixture's window destroys the workspace. The trace records each unregister with
// its depth, so depth 1 is the workspace and depth 2 its direct children.
TEST_F(WorkspaceScreenTest, TearsDownTheEmbeddedPartsThenItsOwnConditionalsInOrder) {
  ui::TeardownTrace trace;
  context_->teardown_trace = &trace;
  window_->dialogs().active_dialog.set(Dialog::channel_management);
  render();
  // The weak pointer observes without owning, so expired() proves no other owner kept the
  // workspace alive.
  std::weak_ptr<WorkspaceScreen> workspace = window_->workspace();
  window_.reset();
  EXPECT_TRUE(workspace.expired());
  std::vector<std::string> top;
  for (const ui::TeardownTrace::Entry& entry : trace.entries()) {
    if (entry.depth == 1 && entry.step == ui::TeardownTrace::Step::Unregister) {
      top.push_back(entry.name);
    }
  }
  EXPECT_EQ(top, std::vector<std::string>{"WorkspaceScreen"});
  std::vector<std::string> children;
  for (const ui::TeardownTrace::Entry& entry : trace.entries()) {
    if (entry.depth == 2 && entry.step == ui::TeardownTrace::Step::Unregister) {
      children.push_back(entry.name);
    }
  }
  // The embedded parts first, in the workspace's order: the rail's four icons, the channel
  // column's welcome card, note, icons, empty text, label and join panel, the header's invite
  // icon and label, the conversation's empty state, the members column's empty hint and invite
  // label (no channel, no members); then the thirteen in order: the emoji and send icons, the close
  // icon, the channel administration dialog.
  const std::vector<std::string> expected = {"RailHashIcon",
                                             "RailPlusIcon",
                                             "RailLinkIcon",
                                             "RailSettingsIcon",
                                             "SidebarWelcomeCard",
                                             "SidebarNote",
                                             "SidebarCreateChannelIcon",
                                             "ChannelListEmptyText",
                                             "SidebarJoinLinkIcon",
                                             "SidebarJoinLinkLabel",
                                             "VoiceJoinPanel",
                                             "SidebarSettingsIcon",
                                             "ChannelHeaderInviteIcon",
                                             "ChannelHeaderNote",
                                             "ChatIntroText",
                                             "ChatEmptyState",
                                             "MembersEmptyText",
                                             "MembersInviteLabel",
                                             "EmojiButtonSmileIcon",
                                             "ComposerSendIcon",
                                             "EmojiButtonCloseIcon",
                                             "ChannelAdminDialog"};
  // The management dialog opened above is the last child, as ChannelAdminDialog.
  EXPECT_EQ(children, expected);
  // Cleared so later tests do not write into this test's local trace once it is destroyed.
  context_->teardown_trace = nullptr;
}

}  // namespace
}  // namespace qm::client
