/*
 * Drives the workspace's left rail and channel header through the main-window fixture. Each test
 * sets values on the window's connection, channel and dialogs models and renders. It then checks
 * item geometry, sampled pixel colours, accessibility roles and texts, or the model values that a
 * click, key or accessibility action wrote back. Input and model changes are followed by render()
 * before any check, so the checks see the new layout and state. Nodes are named either by member
 * path through node<>() and invite_root(), or by raw item index, which ties those checks to the
 * current item order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/ui/testing/main_window_fixture.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"

namespace qm::client {
namespace {

using W = WorkspaceScreen;

// The node accessibility sees for a member of the workspace.
template <auto... Path>
std::uint32_t node() {
  // Forwards the member-pointer path, outermost member first, to the accessible-node lookup, so a
  // test can name a member instead of a raw index.
  return ui::accessible_node_of<Path...>();
}

// The header's invite button, around its face.
std::uint32_t invite_root() {
  // Walks through the header's invite_button to its ButtonCore root item, the outer box; the
  // geometry checks use this rather than the accessible node that node<> would give.
  return ui::node_of<&W::header, &ChannelHeader::invite_button, &ButtonCore::root>();
}

// The face of a button that is a component of its own.
template <class Part>
std::uint32_t face_of(const Part&) {
  // Only the argument's type is used, and the index belongs to that component's own item tree. It
  // must therefore go to the same instance's item_a11y_text or perform_item_action, never to the
  // workspace's.
  return ui::accessible_node_of<&Part::button>();
}

// The workspace in its usual state: online, "general" selected, no manager rights.
class WorkspaceBarsTest : public testing::MainWindowFixture {
 protected:
  WorkspaceBarsTest() {
    window_->connection().online.set(true);
    window_->channel().channel_id.set("c1");
    window_->channel().channel_name.set("general");
    // Stored while still online; the header shows it as the subtitle only once online turns false,
    // as the header test checks.
    window_->connection().connection_status.set("Нет связи с сервером");
  }

  WorkspaceScreen& workspace() {
    // Renders first, so the workspace exists and its layout matches the current model before the
    // reference is returned.
    render();
    return *window_->workspace();
  }

  void click(float x, float y) {
    // A full left press and release at window coordinates. The render that follows lays out what
    // the click changed before the next check reads it.
    input().pointer_pressed(x, y, ui::PointerButton::Left);
    input().pointer_released(x, y, ui::PointerButton::Left);
    render();
  }

  void focus(const void* scope) {
    WorkspaceScreen& w = workspace();
    // Finds the item that owns the given focus scope and requests focus for it; the render lets
    // the focus change take effect before keys are sent.
    ui::request_focus(w, ui::item_node(w, scope));
    render();
  }

  std::string a11y(std::uint32_t node, ui::A11yTextKind kind) {
    return workspace().item_a11y_text(node, kind).value_or("<none>");
  }

  // The window rectangle of `component`'s item `index`.
  static ui::ItemRect window_rect(const ui::ComponentRc& component, std::uint32_t index) {
    // Combines the window-relative origin from item_window_position with the item's own width and
    // height; without a window position it returns a default ItemRect.
    const auto at = ui::item_window_position(component, index);
    const ui::ItemRect local = component->item_rect(index);
    return at ? ui::ItemRect{at->first, at->second, local.width, local.height} : ui::ItemRect{};
  }
};

TEST_F(WorkspaceBarsTest, RailStacksItsCellsAndShowsTheNetwork) {
  WorkspaceScreen& w = workspace();
  // Logo block, gap, divider, the three buttons, badge, settings.
  const std::pair<std::uint32_t, float> cells[] = {{8, 20},   {9, 82},   {10, 108}, {11, 123},
                                                   {12, 183}, {13, 243}, {15, 698}, {16, 740}};
  // Every listed cell sits at x 12; only y changes down the rail.
  for (auto [node, y] : cells) {
    EXPECT_EQ(w.item_rect(node).y, y) << node;
    EXPECT_EQ(w.item_rect(node).x, 12) << node;
  }
  EXPECT_EQ(w.item_rect(34), (ui::ItemRect{21, 0, 6, 6}));
  EXPECT_EQ(w.item_rect(node<&W::rail, &WorkspaceRail::badge_text>()),
            (ui::ItemRect{0, 13, 48, 12}));
  const auto icon = w.rail.settings_button.content.instance();
  ASSERT_TRUE(icon);
  // The settings and channels buttons place their icon images at different y offsets, 11 and 13,
  // so both are pinned.
  EXPECT_EQ(icon->icon.image.y.get(), 11);
  EXPECT_EQ(w.rail.channels_button.content.instance()->icon.image.y.get(), 13);

  QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 71, 400), 0x302B3E));
  EXPECT_TRUE(near(pixel(image, 20, 146), 0x3B2E5B));
  EXPECT_TRUE(near(pixel(image, 36, 701), 0x74E1BB));
  EXPECT_EQ(a11y(node<&W::rail, &WorkspaceRail::badge_text>(), ui::A11yTextKind::Label), "СЕТЬ");

  // Going offline changes the badge's colour and label; the resize to 640 high moves the badge, so
  // it is sampled at y 541 instead of 701.
  window_->connection().online.set(false);
  resize(620, 640);
  image = frame();
  EXPECT_TRUE(near(pixel(image, 36, 541), 0xFF8A99));
  EXPECT_EQ(a11y(node<&W::rail, &WorkspaceRail::badge_text>(), ui::A11yTextKind::Label), "ОФЛАЙН");
}

TEST_F(WorkspaceBarsTest, RailButtonsShowHoverAndPress) {
  render();
  // Hovering the channels button leaves its colour unchanged. The button at y 190 changes colour
  // on hover and again on press.
  input().pointer_moved(20, 146);
  EXPECT_TRUE(near(pixel(frame(), 20, 146), 0x3B2E5B)) << "the channels face never changes";
  input().pointer_moved(20, 190);
  EXPECT_TRUE(near(pixel(frame(), 20, 190), 0x2F293E));
  input().pointer_pressed(20, 190, ui::PointerButton::Left);
  EXPECT_TRUE(near(pixel(frame(), 20, 190), 0x332C45));
}

TEST_F(WorkspaceBarsTest, RailButtonsActOnTheWindow) {
  struct Case {
    float y;
    bool online;
    Dialog dialog;
  };
  // New channel, join by link, settings; offline the first two open the settings.
  const Case cases[] = {{200, true, Dialog::new_channel}, {260, true, Dialog::join_link},
                        {760, true, Dialog::settings},    {200, false, Dialog::settings},
                        {260, false, Dialog::settings},   {760, false, Dialog::settings}};
  // Each case first clears the dialog and sets a stale status, so the check proves the click both
  // chose the dialog and emptied dialog_status.
  for (const Case& c : cases) {
    window_->connection().online.set(c.online);
    window_->dialogs().active_dialog.set(Dialog::none);
    window_->dialogs().dialog_status.set("старое");
    render();
    // x 36 lies inside the rail for every case; only y picks the button.
    click(36, c.y);
    EXPECT_EQ(window_->dialogs().active_dialog.get(), c.dialog) << c.y << " " << c.online;
    EXPECT_EQ(window_->dialogs().dialog_status.get(), "") << c.y;
  }
  window_->dialogs().active_dialog.set(Dialog::none);
  // 779 wide is narrow, so the logo sets sidebar_open to true. At 780 it sets it to false, and a
  // second click keeps it false, unlike the channels button, which flips it.
  resize(779, 640);
  render();
  click(36, 44);
  EXPECT_TRUE(window_->channel().sidebar_open.get())
      << "the logo opens the drawer in a narrow window";
  resize(780, 640);
  render();
  click(36, 44);
  EXPECT_FALSE(window_->channel().sidebar_open.get()) << "and closes it otherwise, never toggling";
  click(36, 44);
  EXPECT_FALSE(window_->channel().sidebar_open.get());
  click(36, 146);
  EXPECT_TRUE(window_->channel().sidebar_open.get());
  click(36, 146);
  EXPECT_FALSE(window_->channel().sidebar_open.get()) << "the channels button toggles";
}

TEST_F(WorkspaceBarsTest, RailButtonsTakeEnterAndSpaceOnly) {
  WorkspaceScreen& w = workspace();
  // Both Enter and Space must open the new-channel dialog; the dialog is reset each round, so the
  // second key starts from the same state.
  for (const char* key : {"\n", " "}) {
    window_->dialogs().active_dialog.set(Dialog::none);
    focus(&w.rail.new_channel_button.focus);
    // Letters and Escape are rejected by the focused button and must not open a dialog.
    for (const char* inert : {"a", "q", "\x1b"}) {
      EXPECT_EQ(input().key_pressed(ui::KeyEvent{inert, {}}), ui::EventResult::Reject) << inert;
      render();
    }
    EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none);
    EXPECT_EQ(input().key_pressed(ui::KeyEvent{key, {}}), ui::EventResult::Accept);
    render();
    EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::new_channel);
  }
}

TEST_F(WorkspaceBarsTest, RailAnswersAccessibility) {
  WorkspaceScreen& w = workspace();
  struct Case {
    std::uint32_t node;
    ui::ItemRole role;
    const char* label;
  };
  // Only the nodes with the Button role answer Enabled and carry kButtonActions; the image and
  // text nodes answer neither.
  const Case cases[] = {{17, ui::ItemRole::Image, "<none>"},
                        {19, ui::ItemRole::Button, "Каналы"},
                        {22, ui::ItemRole::Button, "Каналы"},
                        {26, ui::ItemRole::Button, "Создать канал"},
                        {30, ui::ItemRole::Button, "Приглашение"},
                        {35, ui::ItemRole::Text, "СЕТЬ"},
                        {36, ui::ItemRole::Button, "Настройки и о программе"}};
  for (const Case& c : cases) {
    EXPECT_EQ(w.item_role(c.node), c.role) << c.node;
    EXPECT_EQ(a11y(c.node, ui::A11yTextKind::Label), c.label) << c.node;
    const bool button = c.role == ui::ItemRole::Button;
    EXPECT_EQ(a11y(c.node, ui::A11yTextKind::Enabled), button ? "true" : "<none>") << c.node;
    EXPECT_EQ(w.item_actions(c.node), button ? ui::kButtonActions : ui::ActionSet{}) << c.node;
  }
  EXPECT_EQ(w.item_role(node<&W::rail, &WorkspaceRail::logo_button, &ButtonCore::focus>()),
            ui::ItemRole::None)
      << "the focus scope";

  // The default actions, each once.
  w.perform_item_action(node<&W::rail, &WorkspaceRail::new_channel_button>(), ui::ActionDefault{});
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::new_channel);
  window_->dialogs().active_dialog.set(Dialog::none);
  w.perform_item_action(node<&W::rail, &WorkspaceRail::channels_button>(), ui::ActionDefault{});
  EXPECT_TRUE(window_->channel().sidebar_open.get());
  // At this width the logo's default action closes the drawer that channels_button just opened,
  // like the click path does.
  w.perform_item_action(node<&W::rail, &WorkspaceRail::logo_button>(), ui::ActionDefault{});
  EXPECT_FALSE(window_->channel().sidebar_open.get());
  // The drawer is closed here, so if a non-default action toggled it, the drawer would reopen.
  w.perform_item_action(node<&W::rail, &WorkspaceRail::channels_button>(), ui::ActionIncrement{});
  EXPECT_FALSE(window_->channel().sidebar_open.get()) << "no other action";
}

TEST_F(WorkspaceBarsTest, NothingReactsWhileADialogIsOpen) {
  WorkspaceScreen& w = workspace();
  focus(&w.rail.settings_button.focus);
  // The dialog goes up while the settings button holds focus. Every listed node must then report
  // Enabled false, and neither their default actions nor Enter may change the dialog or open the
  // drawer.
  window_->dialogs().active_dialog.set(Dialog::user_volume);
  render();
  for (std::uint32_t node : {19u, 22u, 26u, 30u, 36u, 132u}) {
    EXPECT_EQ(a11y(node, ui::A11yTextKind::Enabled), "false") << node;
    w.perform_item_action(node, ui::ActionDefault{});
  }
  (void)input().key_pressed(ui::KeyEvent{"\n", {}});
  render();
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::user_volume);
  EXPECT_FALSE(window_->channel().sidebar_open.get());
}

TEST_F(WorkspaceBarsTest, HeaderShowsTheChannelAndTheConnection) {
  WorkspaceScreen& w = workspace();
  QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 310, 40), 0x1B1925));
  EXPECT_TRUE(near(pixel(image, 327, 37), 0x302742));
  EXPECT_TRUE(near(pixel(image, 674, 76), 0x302B3E));
  EXPECT_TRUE(near(pixel(image, 1024, 39), 0x3B2E5B));
  EXPECT_EQ(w.header.title.text.get(), "general");
  EXPECT_EQ(w.header.badge_icon.icon_name.get(), "hash");
  EXPECT_EQ(a11y(node<&W::header, &ChannelHeader::subtitle>(), ui::A11yTextKind::Label),
            "Место для своих");
  EXPECT_EQ(w.item_rect(124), (ui::ItemRect{24, 18, 39, 39}));
  EXPECT_EQ(w.item_rect(125).height, 42);
  EXPECT_EQ(w.item_rect(invite_root()).y, 18);
  // The invite button's right edge lands at 728, 20 short of 748.
  EXPECT_EQ(w.item_rect(invite_root()).x + w.item_rect(invite_root()).width, 748 - 20)
      << "ends at the padding";

  // Offline, the subtitle shows the connection_status text set in the fixture and switches to the
  // 0xFF8A99 brush.
  window_->connection().online.set(false);
  render();
  EXPECT_EQ(a11y(node<&W::header, &ChannelHeader::subtitle>(), ui::A11yTextKind::Label),
            "Нет связи с сервером");
  EXPECT_EQ(w.header.subtitle.color.get(), ui::Brush(ui::Color::from_rgb(0xFF8A99)));

  window_->connection().online.set(true);
  // Clearing both id and name gives the no-channel header: the fallback title, the spark icon and
  // the dimmed pixel at x 1024.
  window_->channel().channel_id.set("");
  window_->channel().channel_name.set("");
  image = frame();
  EXPECT_TRUE(near(pixel(image, 1024, 39), 0x201D2B)) << "dimmed";
  EXPECT_EQ(a11y(node<&W::header, &ChannelHeader::title>(), ui::A11yTextKind::Label),
            "Твой Quillmoor");
  EXPECT_EQ(w.header.badge_icon.icon_name.get(), "spark");
  EXPECT_EQ(w.item_role(node<&W::header, &ChannelHeader::badge_icon, &ui::Icon::image>()),
            ui::ItemRole::Image);
}

TEST_F(WorkspaceBarsTest, HeaderButtonsFollowWidthAndRights) {
  WorkspaceScreen& w = workspace();
  // settings_button is a conditional instance that is absent at first; both rights are set before
  // it is expected to appear.
  EXPECT_EQ(w.header.settings_button.instance(), nullptr);
  window_->channel().is_admin.set(true);
  window_->channel().can_manage_channel.set(true);
  render();
  const auto settings = w.header.settings_button.instance();
  ASSERT_TRUE(settings);
  EXPECT_EQ(window_rect(settings, 0), (ui::ItemRect{990, 18, 38, 42}));
  input().pointer_moved(1009, 21);
  EXPECT_TRUE(near(pixel(frame(), 1009, 21), 0x2F293E));
  EXPECT_EQ(settings->item_a11y_text(face_of(*settings), ui::A11yTextKind::Label), "Настройки");
  click(1009, 21);
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::channel_management);
  window_->dialogs().active_dialog.set(Dialog::none);
  // Clearing only the channel id, with both rights still set, removes the button again.
  window_->channel().channel_id.set("");
  render();
  EXPECT_EQ(w.header.settings_button.instance(), nullptr) << "no channel, nothing to manage";

  window_->channel().channel_id.set("c1");
  window_->channel().can_manage_channel.set(false);
  // At 779 wide the drawer button appears and the invite button shrinks to its icon: no label
  // instance, the short label, and the icon cell at x 9.
  resize(779, 640);
  const QImage image = frame();
  const auto drawer = w.header.drawer_button.instance();
  ASSERT_TRUE(drawer);
  EXPECT_EQ(window_rect(drawer, 0), (ui::ItemRect{96, 18, 38, 42}));
  EXPECT_EQ(drawer->item_a11y_text(face_of(*drawer), ui::A11yTextKind::Label), "Каналы");
  // invite_root is an index in the workspace's tree, so its window rect is taken from the
  // workspace component.
  EXPECT_EQ(window_rect(window_->workspace(), invite_root()), (ui::ItemRect{721, 18, 38, 42}));
  EXPECT_TRUE(near(pixel(image, 724, 39), 0x3B2E5B));
  EXPECT_EQ(w.header.invite_button.label.instance(), nullptr);
  EXPECT_EQ(a11y(node<&W::header, &ChannelHeader::invite_button>(), ui::A11yTextKind::Label),
            "Приглашение");
  EXPECT_EQ(w.header.invite_button.icon.instance()->cell.x.get(), 9);

  // Clicking the drawer face opens the drawer. Setting the model back to false must then survive a
  // render without the button setting it again.
  click(115, 39);
  EXPECT_TRUE(window_->channel().sidebar_open.get());
  window_->channel().sidebar_open.set(false);
  render();
  EXPECT_FALSE(window_->channel().sidebar_open.get());

  // From 780 wide the drawer button is gone, and the invite button takes its long label and is at
  // least 64 wide.
  resize(780, 640);
  render();
  EXPECT_EQ(w.header.drawer_button.instance(), nullptr);
  EXPECT_EQ(a11y(node<&W::header, &ChannelHeader::invite_button>(), ui::A11yTextKind::Label),
            "Пригласить");
  EXPECT_GE(w.item_rect(invite_root()).width, 64);
}

TEST_F(WorkspaceBarsTest, DrawerButtonPressedTwiceRestoresTheDrawer) {
  resize(700, 640);
  render();
  // From either starting value, two default actions flip sidebar_open and flip it back, so the
  // button toggles rather than setting a fixed value.
  for (bool before : {false, true}) {
    window_->channel().sidebar_open.set(before);
    render();
    // Fetched again after each render, since the drawer button is a conditional instance.
    const auto drawer = window_->workspace()->header.drawer_button.instance();
    ASSERT_TRUE(drawer);
    drawer->perform_item_action(face_of(*drawer), ui::ActionDefault{});
    EXPECT_EQ(window_->channel().sidebar_open.get(), !before);
    drawer->perform_item_action(face_of(*drawer), ui::ActionDefault{});
    EXPECT_EQ(window_->channel().sidebar_open.get(), before);
  }
}

TEST_F(WorkspaceBarsTest, InviteButtonOpensTheInviteDialogWhenItCan) {
  WorkspaceScreen& w = workspace();
  // Stale values in every invite field make each path show that opening the dialog empties the
  // link, sets uses to 1 and empties the status.
  const auto reset = [this] {
    window_->dialogs().active_dialog.set(Dialog::none);
    window_->dialogs().invite_link.set("old");
    window_->dialogs().invite_uses.set(5);
    window_->dialogs().dialog_status.set("old");
    render();
  };
  // Four routes to the same button: pointer, Enter after a rejected letter, Space, and the
  // accessibility default action.
  const std::function<void()> paths[] = {
      [this] { click(1000, 39); },
      [&] {
        focus(&w.header.invite_button.focus);
        EXPECT_EQ(input().key_pressed(ui::KeyEvent{"a", {}}), ui::EventResult::Reject);
        EXPECT_EQ(input().key_pressed(ui::KeyEvent{"\n", {}}), ui::EventResult::Accept);
      },
      [&] {
        focus(&w.header.invite_button.focus);
        EXPECT_EQ(input().key_pressed(ui::KeyEvent{" ", {}}), ui::EventResult::Accept);
      },
      [&] {
        w.perform_item_action(node<&W::header, &ChannelHeader::invite_button>(),
                              ui::ActionDefault{});
      }};
  for (const auto& path : paths) {
    reset();
    path();
    render();
    EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::invite);
    EXPECT_EQ(window_->dialogs().invite_link.get(), "");
    EXPECT_EQ(window_->dialogs().invite_uses.get(), 1);
    EXPECT_EQ(window_->dialogs().dialog_status.get(), "");
  }

  // Each blocker alone must disable the button. The end of the loop restores all three conditions,
  // so the next blocker starts from an enabled button.
  const std::function<void()> blockers[] = {[this] { window_->connection().busy.set(true); },
                                            [this] { window_->connection().online.set(false); },
                                            [this] { window_->channel().channel_name.set(""); }};
  for (const auto& block : blockers) {
    reset();
    block();
    render();
    EXPECT_EQ(a11y(node<&W::header, &ChannelHeader::invite_button>(), ui::A11yTextKind::Enabled),
              "false");
    // Both the click at the button's position and the accessibility action are tried while it is
    // disabled.
    click(1000, 39);
    w.perform_item_action(node<&W::header, &ChannelHeader::invite_button>(), ui::ActionDefault{});
    EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none);
    window_->connection().busy.set(false);
    window_->connection().online.set(true);
    window_->channel().channel_name.set("general");
  }
}

TEST_F(WorkspaceBarsTest, ServerTextsAreShownAsPlainText) {
  const std::string markup = "<b>x</b> <img src=x>";
  // Markup-like server text must come back verbatim from the labels.
  window_->channel().channel_name.set(markup);
  window_->connection().online.set(false);
  window_->connection().connection_status.set(markup);
  WorkspaceScreen& w = workspace();
  EXPECT_EQ(a11y(node<&W::header, &ChannelHeader::title>(), ui::A11yTextKind::Label), markup);
  EXPECT_EQ(a11y(node<&W::header, &ChannelHeader::subtitle>(), ui::A11yTextKind::Label), markup);
  const ui::TextStyle style = w.header.title.style();
  // The text column's width must be the wider of the two lines, each measured as plain text in its
  // own style and rounded up.
  EXPECT_EQ(w.item_rect(125).width,
            std::max(std::ceil(measurer_.line_width(style, markup)),
                     std::ceil(measurer_.line_width(w.header.subtitle.style(), markup))));
}

}  // namespace
}  // namespace qm::client
