/*
 * Checks the channel column inside the main window fixture: where its sections land, when the
 * welcome card shows, how rows select, focus and scroll, the narrow-window overlay, and the
 * accessibility nodes it exposes. SetUp puts the connection online and records every id passed to
 * select_channel in selected_. Most tests render, act through the fixture's input or by setting
 * window state, render again, and then read item geometry, pixels, focus or accessible answers.
 * Row instances come from the repeater and can be null when the row is not built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "client/ui/testing/main_window_fixture.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/list_placement.h"

namespace qm::client {
namespace {

// The column's left edge in the window; item x values are relative to it, so a list x of 16 gives
// the 88 checked below.
constexpr float kColumnX = 72;

// The node accessibility sees for a member of the workspace's channel column.
template <auto... Path>
std::uint32_t column_node() {
  // Prefixes the workspace's channel_column member, so the result is a node number in the
  // workspace's tree.
  return ui::accessible_node_of<&WorkspaceScreen::channel_column, Path...>();
}

// A channel row's face.
std::uint32_t row_face() { return ui::accessible_node_of<&ChannelRow::face>(); }

class SidebarTest : public testing::MainWindowFixture {
 protected:
  // Online so that create and join start enabled; the handler only records ids, so a test sees
  // every pick without anything opening.
  void SetUp() override {
    window_->connection().online.set(true);
    window_->channel().select_channel.set_handler(
        [this](std::string id) { selected_.push_back(id); });
    render();
  }

  SidebarContent& column() { return window_->workspace()->channel_column; }
  // Three channels, the second flagged true; `current` becomes the open channel, and an empty
  // string leaves none open.
  void show_channels(std::string current) {
    window_->channel().channels.set(make_row_model<ChannelEntry>(
        {{"c1", "общий", false}, {"c2", "игры", true}, {"c3", "музыка", false}}));
    window_->channel().channel_id.set(std::move(current));
    render();
  }
  // Null when the repeater has not built row r, for example once it is scrolled out of view.
  std::shared_ptr<ChannelRow> row(std::size_t r) { return column().rows.row_instance(r); }
  float list_top() { return column().list.root.y.get(); }
  // Press and release at one point, so the release lands on the same item.
  void click(float x, float y) {
    input().pointer_pressed(x, y, ui::PointerButton::Left);
    input().pointer_released(x, y, ui::PointerButton::Left);
  }

  std::vector<std::string> selected_;
};

// The list starts 16 px in and is 196 wide (228 − 32). It ends at 235 + 241 = 476, and the empty
// text starts 10 px below at 486. The voice card runs from 582 to 707, above the footer at 728.
TEST_F(SidebarTest, ColumnLaysOutItsSectionsWithoutAChannel) {
  const ui::EmptyItem& list = column().list.root;
  EXPECT_EQ(kColumnX + list.x.get(), 88);
  EXPECT_EQ(list.y.get(), 235);
  EXPECT_EQ(list.width.get(), 196);
  EXPECT_EQ(list.height.get(), 241);
  ASSERT_NE(column().empty_text.instance(), nullptr);
  EXPECT_EQ(column().empty_text.instance()->text.y.get(), 486);
  EXPECT_EQ(column().empty_text.instance()->text.text.get(),
            "Создай свой первый канал\nили прими приглашение.");
  EXPECT_EQ(column().join_button.root.y.get(), 538);
  EXPECT_EQ(column().voice_card.y.get(), 582);
  EXPECT_EQ(column().voice_card.height.get(), 125);
  EXPECT_EQ(column().footer.y.get(), 728);

  const QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 80, 795), 0x191722));
  EXPECT_TRUE(near(pixel(image, 299, 400), 0x302B3E)) << "the right edge line";
  EXPECT_TRUE(near(pixel(image, 276, 138), 0x2A233C)) << "the welcome card";
  EXPECT_TRUE(near(pixel(image, 107, 745), 0x4B5574)) << "the footer's avatar";

  // Going offline swaps the empty text, dims the create button to 0.48 and reports it disabled,
  // while settings stays enabled.
  window_->connection().online.set(false);
  render();
  EXPECT_EQ(column().empty_text.instance()->text.text.get(),
            "Подключись, чтобы увидеть\nсвои каналы.");
  EXPECT_EQ(column().create_button.root.opacity.get(), 0.48F);
  EXPECT_EQ(window_->workspace()->item_a11y_text(column_node<&SidebarContent::create_button>(),
                                                 ui::A11yTextKind::Enabled),
            "false");
  EXPECT_EQ(window_->workspace()->item_a11y_text(column_node<&SidebarContent::settings_button>(),
                                                 ui::A11yTextKind::Enabled),
            "true");
}

// 710 is the smallest window height that keeps the welcome card and its note; the empty text
// appears and goes with them.
TEST_F(SidebarTest, WelcomeCardAndHintNeedSevenHundredTenPixels) {
  struct Case {
    int height;
    bool shown;
  };
  for (const Case& c : {Case{710, true}, Case{709, false}}) {
    resize(1280, c.height);
    render();
    EXPECT_EQ(column().welcome_card.instance() != nullptr, c.shown) << c.height;
    EXPECT_EQ(column().welcome_note.instance() != nullptr, c.shown) << c.height;
    EXPECT_EQ(column().empty_text.instance() != nullptr, c.shown) << c.height;
  }
  resize(1280, 800);
  // With a channel open the welcome card goes and the roster appears, indented and sized like the
  // rows.
  show_channels("c2");
  EXPECT_EQ(column().welcome_card.instance(), nullptr) << "a channel is open";
  EXPECT_NE(column().roster.instance(), nullptr);
  EXPECT_EQ(column().roster.instance()->roster.root.x.get(), 16);
  EXPECT_EQ(column().roster.instance()->roster.width.get(), 196);
}

// Rows sit 48 px apart, so c2, row 1, starts at list_top + 48; the pixel checks compare the open
// row, its marker and the plain first row.
TEST_F(SidebarTest, RowsMarkTheOpenChannelAndSelectOnClick) {
  show_channels("c2");
  for (std::size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(row(r)->root.y.get(), 48.0F * static_cast<float>(r));
  }
  const QImage image = frame();
  const float x = kColumnX + 16;
  const float current_y = list_top() + 48;
  EXPECT_TRUE(
      near(pixel(image, static_cast<int>(x + 10), static_cast<int>(current_y + 22)), 0x3B2E5B))
      << "the open channel's face";
  EXPECT_TRUE(
      near(pixel(image, static_cast<int>(x + 1), static_cast<int>(current_y + 20)), 0xAC92FF))
      << "its marker";
  EXPECT_TRUE(
      near(pixel(image, static_cast<int>(x + 10), static_cast<int>(list_top() + 22)), 0x191722));

  // A click selects and focuses the row; clicking the open channel still reports it, and the wide
  // window keeps sidebar_open false.
  click(x + 60, list_top() + 20);
  EXPECT_EQ(selected_, std::vector<std::string>{"c1"});
  EXPECT_TRUE(row(0)->face.focus.has_focus.get());
  click(x + 60, current_y + 20);
  EXPECT_EQ(selected_, (std::vector<std::string>{"c1", "c2"})) << "the open one again";
  EXPECT_FALSE(window_->channel().sidebar_open.get());

  // While a modal is open the rows report themselves disabled, and the default action on row 2
  // adds nothing to selected_.
  window_->ui_state().modal_open.set(true);
  render();
  EXPECT_EQ(row(2)->item_a11y_text(row_face(), ui::A11yTextKind::Enabled), "false");
  row(2)->perform_item_action(row_face(), ui::ActionDefault{});
  EXPECT_EQ(selected_.size(), 2U);
}

// With an empty name no label is built, the row's accessible label falls back to the fixed heading
// text, and the hash sits centred: its cell x plus 10 is 95, half of 190.
TEST_F(SidebarTest, AnEmptyNameShowsTheHashAloneLabelledChannels) {
  window_->channel().channels.set(make_row_model<ChannelEntry>({{"c1", "", false}}));
  render();
  EXPECT_EQ(row(0)->face.label.instance(), nullptr);
  EXPECT_EQ(row(0)->item_a11y_text(row_face(), ui::A11yTextKind::Label), "Каналы");
  const auto icon = row(0)->face.icon.instance();
  EXPECT_NEAR(icon->cell.x.get() + 10, 95, 0.5) << "centred on the 190-px face";
}

// At 620 px the column moves into an overlay whose content root is at x 160, so a row sits at 72 +
// 160 + 16. A pick or a click beside the column closes it. Widening to 780 removes the overlay but
// leaves sidebar_open set.
TEST_F(SidebarTest, NarrowWindowShowsTheOverlayThatClosesOnAPickOrBeside) {
  resize(620, 640);
  show_channels("");
  window_->channel().sidebar_open.set(true);
  render();
  const auto overlay = window_->workspace()->sidebar.instance();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->content.root.x.get(), 160);
  const QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 500, 635), 0x0F0D16)) << "the dimmed conversation";
  EXPECT_TRUE(near(pixel(image, 240, 635), 0x191722)) << "the column's bottom padding";

  const float list_y = overlay->content.list.root.y.get();
  click(kColumnX + 160 + 16 + 60, list_y + 20);
  EXPECT_EQ(selected_, std::vector<std::string>{"c1"});
  EXPECT_FALSE(window_->channel().sidebar_open.get()) << "a pick closes the overlay";

  window_->channel().sidebar_open.set(true);
  render();
  click(600, 300);
  EXPECT_FALSE(window_->channel().sidebar_open.get()) << "a click beside the column";
  window_->channel().sidebar_open.set(true);
  resize(780, 640);
  render();
  EXPECT_EQ(window_->workspace()->sidebar.instance(), nullptr);
  EXPECT_TRUE(window_->channel().sidebar_open.get());
}

// Numbers below are relative to the column root, which is node 40 in the workspace; node 0 is the
// root itself, with no role. Of the 78 nodes only 21, 54 and 74, the three buttons, have any
// actions.
TEST_F(SidebarTest, AccessibleAnswers) {
  window_->account().nickname.set("Mira");
  window_->channel().is_admin.set(true);
  render();
  // The column's own numbers, from its root in the workspace (node 40).
  WorkspaceScreen& w = *window_->workspace();
  const std::uint32_t column_root =
      ui::node_of<&WorkspaceScreen::channel_column, &SidebarContent::root>();
  EXPECT_EQ(column_root, 40U);
  struct Case {
    std::uint32_t node;
    ui::ItemRole role;
    std::optional<std::string> label;
  };
  for (const Case& c :
       {Case{3, ui::ItemRole::Text, "ТВОЁ МЕСТО. ТВОИ ЛЮДИ."},
        Case{8, ui::ItemRole::List, std::nullopt}, Case{15, ui::ItemRole::Text, "Quillmoor"},
        Case{18, ui::ItemRole::Text, "α"}, Case{19, ui::ItemRole::Text, "ТВОИ КАНАЛЫ"},
        Case{21, ui::ItemRole::Button, "Создать канал"},
        Case{54, ui::ItemRole::Button, "Войти по ссылке"},
        Case{64, ui::ItemRole::Image, std::nullopt},
        Case{65, ui::ItemRole::Text, "Голосовая комната"}, Case{72, ui::ItemRole::Text, "Mira"},
        Case{73, ui::ItemRole::Text, "Администратор"}, Case{74, ui::ItemRole::Button, "Настройки"},
        Case{0, ui::ItemRole::None, std::nullopt}}) {
    EXPECT_EQ(w.item_role(column_root + c.node), c.role) << c.node;
    EXPECT_EQ(w.item_a11y_text(column_root + c.node, ui::A11yTextKind::Label), c.label) << c.node;
  }
  EXPECT_EQ(w.item_a11y_text(column_root + 8, ui::A11yTextKind::Orientation), "vertical");
  // With is_admin set, the role line takes this colour.
  EXPECT_EQ(column().role_line.color.get(), ui::Brush(ui::Color::from_rgb(0xAC92FF)));
  // The column's 78 nodes.
  for (std::uint32_t node = 0; node < 78; ++node) {
    const bool acts = node == 21 || node == 54 || node == 74;
    EXPECT_EQ(w.item_actions(column_root + node).bits() != 0, acts) << node;
  }
}

// Ids run c0 to c(count − 1); a count of zero or less returns an empty list.
std::vector<ChannelEntry> numbered_channels(int count) {
  std::vector<ChannelEntry> rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back(ChannelEntry{"c" + std::to_string(i), "канал " + std::to_string(i), false});
  }
  return rows;
}

// At 780 the inline column shows; at 779 it hides, taking the row's focus with it, so Return
// selects nothing and 60 Tabs either way never land in it. Once the overlay opens, Tab reaches its
// create button, rows, join and settings in tree order.
TEST_F(SidebarTest, TabNeverReachesTheHiddenColumnOnlyTheOverlay) {
  show_channels("");
  resize(780, 800);
  render();
  click(kColumnX + 16 + 60, list_top() + 20);
  ASSERT_TRUE(row(0)->face.focus.has_focus.get());
  selected_.clear();
  resize(779, 800);
  render();
  EXPECT_FALSE(row(0)->face.focus.has_focus.get()) << "hidden with its column";
  input().key_pressed(ui::KeyEvent{std::string(ui::key::kReturn), {}});
  EXPECT_TRUE(selected_.empty());

  const auto focused = [](SidebarContent& c) {
    std::vector<std::string> held;
    if (c.create_button.focus.has_focus.get()) held.emplace_back("create");
    if (c.join_button.focus.has_focus.get()) held.emplace_back("join");
    if (c.settings_button.focus.has_focus.get()) held.emplace_back("settings");
    const ui::InstanceRange live = c.rows.instance_range();
    for (std::size_t r = live.first; r < live.end; ++r) {
      if (c.rows.row_instance(r)->face.focus.has_focus.get())
        held.push_back("row " + std::to_string(r));
    }
    return held;
  };
  // Round the whole chain and more, both ways.
  for (const bool backwards : {false, true}) {
    for (int i = 0; i < 60; ++i) {
      input().key_pressed(ui::KeyEvent{std::string(ui::key::kTab), {.shift = backwards}});
      render();
      EXPECT_TRUE(focused(column()).empty()) << i;
    }
  }

  window_->channel().sidebar_open.set(true);
  render();
  SidebarContent& overlay = window_->workspace()->sidebar.instance()->content;
  // The overlay's controls, first reached in tree order.
  std::vector<std::string> reached;
  for (int i = 0; i < 60; ++i) {
    input().key_pressed(ui::KeyEvent{std::string(ui::key::kTab), {}});
    render();
    EXPECT_TRUE(focused(column()).empty()) << i;
    for (std::string& held : focused(overlay)) {
      if (std::find(reached.begin(), reached.end(), held) == reached.end()) {
        reached.push_back(std::move(held));
      }
    }
  }
  EXPECT_EQ(reached,
            (std::vector<std::string>{"create", "row 0", "row 1", "row 2", "join", "settings"}));
}

// The scroll range is all rows minus the view height. Wheel deltas move the viewport by the delta,
// so −50 from 0 gives −50 and +30 from −50 gives −20. The arrows step by 10. Every result is
// clamped to [−range, 0], and a delta under 1e-6 is ignored.
TEST_F(SidebarTest, ListScrollsByWheelArrowsAndThumbWithinItsRange) {
  window_->channel().channels.set(make_row_model(numbered_channels(20)));
  render();
  ui::ScrollView& s = column().list;
  const float top = list_top();
  const float height = s.root.height.get();
  const float range = 20 * ChannelRow::kHeight - height;
  ASSERT_GT(range, 20);
  EXPECT_EQ(s.vertical_range(), range);
  EXPECT_TRUE(s.vertical_bar_visible());
  EXPECT_FALSE(s.horizontal_bar_visible()) << "the rows are as wide as the view";
  const float bar_x = kColumnX + s.root.x.get() + s.root.width.get() - 7;
  const float rows_x = kColumnX + s.root.x.get() + 60;

  enum class Input { Wheel, Click };
  struct Case {
    const char* what;
    float from;
    Input input;
    float x;
    float y;
    float delta;
    float expected;
  };
  const Case cases[] = {
      {"wheel over the rows", 0, Input::Wheel, rows_x, top + 100, -50, -50},
      {"wheel over the rows past the end", -range + 5, Input::Wheel, rows_x, top + 100, -100,
       -range},
      {"wheel over the bar", -50, Input::Wheel, bar_x, top + 100, 30, -20},
      {"wheel over the bar past the top", -20, Input::Wheel, bar_x, top + 100, 100, 0},
      {"a wheel delta under 1e-6 is not taken", -20, Input::Wheel, bar_x, top + 100, 1e-7F, -20},
      {"down arrow", 0, Input::Click, bar_x, top + height - 7, 0, -10},
      {"down arrow stops at the end", -range + 4, Input::Click, bar_x, top + height - 7, 0, -range},
      {"up arrow", -50, Input::Click, bar_x, top + 7, 0, -40},
      {"up arrow stops at the top", -4, Input::Click, bar_x, top + 7, 0, 0},
  };
  for (const Case& c : cases) {
    s.content.viewport_y.set(c.from);
    render();
    input().pointer_moved(c.x, c.y);
    if (c.input == Input::Wheel) {
      (void)input().wheel(c.x, c.y, 0, c.delta);
    } else {
      click(c.x, c.y);
    }
    render();
    EXPECT_FLOAT_EQ(s.content.viewport_y.get(), c.expected) << c.what;
  }

  // The thumb: its length and place, and a drag from anywhere on the track that moves the
  // list in proportion and pins it at either end.
  s.content.viewport_y.set(-100);
  render();
  advance(std::chrono::milliseconds(300));
  render();
  // The track is the view height minus 32 and starts at 16; the thumb takes its visible share of
  // the track with a floor of 16. Dragging it 30 px scrolls by 30 × range / (track − thumb), and
  // dragging far past either end pins the list there.
  const float thumb = s.vertical.thumb.height.get();
  EXPECT_NEAR(thumb, std::max(height / (range + height) * (height - 32), 16.0F), 0.01);
  EXPECT_NEAR(s.vertical.thumb.y.get(), 16 + 100 / range * (height - 32 - thumb), 0.01);
  input().pointer_pressed(bar_x, top + 120, ui::PointerButton::Left);
  input().pointer_moved(bar_x, top + 150);
  EXPECT_NEAR(s.content.viewport_y.get(), -(100 + 30 * range / (height - 32 - thumb)), 0.01);
  input().pointer_moved(bar_x, top + 5000);
  EXPECT_EQ(s.content.viewport_y.get(), -range);
  input().pointer_moved(bar_x, top - 5000);
  EXPECT_EQ(s.content.viewport_y.get(), 0);
  input().pointer_moved(bar_x, top + 5000);
  input().pointer_released(bar_x, top + 5000, ui::PointerButton::Left);
  render();
  // Pinned at the end, the last row exists and the first has been released.
  EXPECT_NE(row(19), nullptr) << "the last row is built once in view";
  EXPECT_EQ(row(0), nullptr);
}

// Scrolled to row 40, the repeater keeps only the rows in view plus kListOverscanRows above, while
// viewport_height still spans all 1000 rows. A descending visit walks the live rows from the last
// one down.
TEST_F(SidebarTest, AThousandChannelsKeepOnlyTheRowsInView) {
  window_->channel().channels.set(make_row_model(numbered_channels(1000)));
  render();
  column().list.content.viewport_y.set(-40 * ChannelRow::kHeight);
  render();
  const ui::InstanceRange live = column().rows.instance_range();
  const auto visible =
      static_cast<std::size_t>(std::ceil(column().list.root.height.get() / ChannelRow::kHeight));
  // Row 40 at the top of the view, and the list's margin row above it.
  EXPECT_EQ(live.first, 40U - ui::kListOverscanRows);
  EXPECT_LE(live.end - live.first, visible + 2);
  EXPECT_EQ(column().list.content.viewport_height.get(), 1000 * ChannelRow::kHeight);
  std::vector<std::size_t> walked;
  (void)column().rows.visit(ui::TraversalOrder::Descending,
                            [&walked](ui::Component& row, std::uint32_t, const ui::ItemPtr&) {
                              walked.push_back(row.row_index());
                              return ui::VisitResult::continue_walk();
                            });
  std::vector<std::size_t> expected;
  for (std::size_t r = live.end; r > live.first; --r) expected.push_back(r - 1);
  EXPECT_EQ(walked, expected);
}

// In a wide window a pick leaves sidebar_open set. In the overlay, its nodes 23, 56 and 76 are the
// column's 21, 54 and 74 shifted by 2; each opens a dialog and leaves the overlay open, as does
// the volume popup. After the overlay is dropped and built again, the new one starts at scroll 0
// rather than the old −100.
TEST_F(SidebarTest, OverlayStaysOpenForItsRequestsAndComesBackFresh) {
  window_->channel().channels.set(make_row_model(numbered_channels(20)));
  window_->channel().sidebar_open.set(true);
  render();
  click(kColumnX + 16 + 60, list_top() + 20);
  EXPECT_EQ(selected_, std::vector<std::string>{"c0"});
  EXPECT_TRUE(window_->channel().sidebar_open.get()) << "a pick in the inline column";

  resize(620, 640);
  render();
  std::shared_ptr<Sidebar> overlay = window_->workspace()->sidebar.instance();
  ASSERT_NE(overlay, nullptr);
  // The overlay's create, join and settings buttons are its nodes 23, 56 and 76.
  for (const std::uint32_t node : {23U, 56U, 76U}) {
    overlay->perform_item_action(node, ui::ActionDefault{});
    render();
    EXPECT_NE(window_->dialogs().active_dialog.get(), Dialog::none) << node;
    EXPECT_TRUE(window_->channel().sidebar_open.get()) << node;
    window_->dialogs().active_dialog.set(Dialog::none);
    render();
  }
  overlay->content.open_user_volume.call("qm_1", "Ann", 80);
  render();
  EXPECT_TRUE(window_->channel().sidebar_open.get()) << "the volume popup";
  window_->dialogs().active_dialog.set(Dialog::none);

  overlay->content.list.content.viewport_y.set(-100);
  const std::weak_ptr<Sidebar> first = overlay;
  overlay.reset();
  resize(780, 640);
  render();
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(window_->channel().sidebar_open.get());
  resize(779, 640);
  render();
  const std::shared_ptr<Sidebar> again = window_->workspace()->sidebar.instance();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->content.list.content.viewport_y.get(), 0) << "nothing of the last one";
}

}  // namespace
}  // namespace qm::client
