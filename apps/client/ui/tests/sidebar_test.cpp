/*
 * Tests the workspace's channel column: where its sections sit with no channel, when the welcome
 * card appears, how rows mark the open channel and select on click, the fallback for an empty
 * name, the overlay used in narrow windows, and its accessible roles and labels. Each test changes
 * window properties, calls render() to lay the window out again, then reads item geometry,
 * accessible text or pixels of frame(). Clicks reach the column through the input dispatcher as
 * press and release pairs. The fixture's selection handler appends every picked channel id to
 * selected_, so tests can check order and count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "ui/input/input_dispatcher.h"
#include "workspace_screen.h"

namespace qm::client {
namespace {

// The column's left edge in window coordinates. A column item's window x is this plus its local x;
// the list's local 16 gives 88, and the overlay adds its own 160 on top.
constexpr float kColumnX = 72;

class SidebarTest : public testing::MainWindowFixture {
 protected:
  // Online is set before the first render so the empty column starts with its online text. The
  // selection handler only records ids and opens nothing, so selected_ lists every pick in order.
  void SetUp() override {
    window_->online().set(true);
    window_->select_channel().set_handler([this](std::string id) { selected_.push_back(id); });
    render();
  }

  SidebarContent& column() { return window_->workspace()->channel_column; }
  // Installs three channels, with only c2 carrying a true flag, makes `current` the open one and
  // renders so the rows exist before a test reads them.
  void show_channels(std::string current) {
    window_->channels().set(make_row_model<ChannelEntry>(
        {{"c1", "общий", false}, {"c2", "игры", true}, {"c3", "музыка", false}}));
    window_->channel_id().set(std::move(current));
    render();
  }
  // Rows are numbered from 0 in model order, so row(1) is c2 after show_channels.
  std::shared_ptr<ChannelRow> row(std::size_t r) { return column().rows.row_instance(r); }
  // Column-local y of the list, which is 235 with no channel open; row positions are offsets from
  // it.
  float list_top() { return column().list.root.y.get(); }
  // Press and release at one point, with no render between them or after.
  void click(float x, float y) {
    input().pointer_pressed(x, y, ui::PointerButton::Left);
    input().pointer_released(x, y, ui::PointerButton::Left);
  }

  std::vector<std::string> selected_;
};

// Nothing has been loaded, so the list is empty and the empty text, join button, voice card and
// footer follow it down the column.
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

  // Going offline swaps the empty text and disables create: node 21 dims to 0.48 and reports not
  // enabled, while node 74 stays enabled.
  window_->online().set(false);
  render();
  EXPECT_EQ(column().empty_text.instance()->text.text.get(),
            "Подключись, чтобы увидеть\nсвои каналы.");
  EXPECT_EQ(column().create_button.root.opacity.get(), 0.48F);
  EXPECT_EQ(column().item_a11y_text(21, ui::A11yTextKind::Enabled), "false");
  EXPECT_EQ(column().item_a11y_text(74, ui::A11yTextKind::Enabled), "true");
}

// 710 still shows all three items and 709 hides them, so the threshold includes 710.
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
  // Opening a channel replaces the welcome card with the roster, which keeps the list's 16 px
  // inset and 196 px width.
  resize(1280, 800);
  show_channels("c2");
  EXPECT_EQ(column().welcome_card.instance(), nullptr) << "a channel is open";
  EXPECT_NE(column().roster.instance(), nullptr);
  EXPECT_EQ(column().roster.instance()->roster.root.x.get(), 16);
  EXPECT_EQ(column().roster.instance()->roster.width.get(), 196);
}

// Rows stack 48 px apart from the list's top, so c2 at index 1 starts at list_top() + 48.
TEST_F(SidebarTest, RowsMarkTheOpenChannelAndSelectOnClick) {
  show_channels("c2");
  for (std::size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(row(r)->root.y.get(), 48.0F * static_cast<float>(r));
  }
  const QImage image = frame();
  // x + 1 lands on the marker at the row's left edge, and x + 10 lands on the row's face.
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

  // x + 60 at y + 20 is well inside row 0, so the click selects c1 and gives that row's face the
  // focus.
  click(x + 60, list_top() + 20);
  EXPECT_EQ(selected_, std::vector<std::string>{"c1"});
  EXPECT_TRUE(row(0)->face.focus.has_focus.get());
  // Picking the channel that is already open is still reported, and it leaves the sidebar closed.
  click(x + 60, current_y + 20);
  EXPECT_EQ(selected_, (std::vector<std::string>{"c1", "c2"})) << "the open one again";
  EXPECT_FALSE(window_->sidebar_open().get());

  // With a modal open, row 2's node 4 reports not enabled and its default action adds nothing to
  // selected_.
  window_->ui_state().modal_open.set(true);
  render();
  EXPECT_EQ(row(2)->item_a11y_text(4, ui::A11yTextKind::Enabled), "false");
  row(2)->perform_item_action(4, ui::ActionDefault{});
  EXPECT_EQ(selected_.size(), 2U);
}

// An empty name leaves the label uncreated, so the accessible label of node 4 falls back to a
// fixed text and the icon alone is centred.
TEST_F(SidebarTest, AnEmptyNameShowsTheHashAloneLabelledChannels) {
  window_->channels().set(make_row_model<ChannelEntry>({{"c1", "", false}}));
  render();
  EXPECT_EQ(row(0)->face.label.instance(), nullptr);
  EXPECT_EQ(row(0)->item_a11y_text(4, ui::A11yTextKind::Label), "Каналы");
  const auto icon = row(0)->face.icon.instance();
  // Adding 10 to the icon cell's x gives its centre, which is checked against 95, half of the 190
  // px face.
  EXPECT_NEAR(icon->cell.x.get() + 10, 95, 0.5) << "centred on the 190-px face";
}

// At 620 px wide the column becomes an overlay whose content starts 160 px in.
TEST_F(SidebarTest, NarrowWindowShowsTheOverlayThatClosesOnAPickOrBeside) {
  resize(620, 640);
  show_channels("");
  window_->sidebar_open().set(true);
  render();
  const auto overlay = window_->workspace()->sidebar.instance();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->content.root.x.get(), 160);
  const QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 500, 635), 0x0F0D16)) << "the dimmed conversation";
  EXPECT_TRUE(near(pixel(image, 240, 635), 0x191722)) << "the column's bottom padding";

  const float list_y = overlay->content.list.root.y.get();
  // The click x adds the column offset, the overlay's 160, the list's 16 and 60 more into row 0:
  // 72 + 160 + 16 + 60 = 308.
  click(kColumnX + 160 + 16 + 60, list_y + 20);
  EXPECT_EQ(selected_, std::vector<std::string>{"c1"});
  EXPECT_FALSE(window_->sidebar_open().get()) << "a pick closes the overlay";

  window_->sidebar_open().set(true);
  render();
  // A click at x 600 is right of the column, inside the dimmed area, and closes the overlay.
  click(600, 300);
  EXPECT_FALSE(window_->sidebar_open().get()) << "a click beside the column";
  window_->sidebar_open().set(true);
  // Widening to 780 removes the overlay even though sidebar_open stays true.
  resize(780, 640);
  render();
  EXPECT_EQ(window_->workspace()->sidebar.instance(), nullptr);
  EXPECT_TRUE(window_->sidebar_open().get());
}

TEST_F(SidebarTest, AccessibleAnswers) {
  window_->nickname().set("Mira");
  window_->is_admin().set(true);
  render();
  struct Case {
    std::uint32_t node;
    ui::ItemRole role;
    std::optional<std::string> label;
  };
  // Node 0 is the column's root, which has no role and no label.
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
    // item_role is static, so roles depend only on the node number.
    EXPECT_EQ(SidebarContent::item_role(c.node), c.role) << c.node;
    EXPECT_EQ(column().item_a11y_text(c.node, ui::A11yTextKind::Label), c.label) << c.node;
    // The workspace hands its nodes 41 to 117 to the column.
    EXPECT_EQ(window_->workspace()->item_role(40 + c.node),
              c.node == 0 ? ui::ItemRole::None : c.role)
        << c.node;
  }
  // Node 8 is the channel list, the only case above with the List role.
  EXPECT_EQ(column().item_a11y_text(8, ui::A11yTextKind::Orientation), "vertical");
  EXPECT_EQ(column().role_line.color.get(), ui::Brush(ui::Color::from_rgb(0xAC92FF)));
  // Across all kNodes nodes, exactly nodes 21, 54 and 74 have a non-empty action set.
  for (std::uint32_t node = 0; node < SidebarContent::kNodes; ++node) {
    const bool acts = node == 21 || node == 54 || node == 74;
    EXPECT_EQ(SidebarContent::item_actions(node).bits() != 0, acts) << node;
  }
}

}  // namespace
}  // namespace qm::client
