/*
 * Checks the emoji picker that the workspace builds while emoji_picker_open is set. It covers the
 * row of cells over the composer, what a pick does to the composer, focus rings, inertness while a
 * dialog is open, the order in which cells are released, and heap growth over repeated cycles.
 * open() renders, sets the flag, renders again and returns the picker instance, which is null once
 * the picker is closed. Picks are made by pointer, by key and by the accessible default action.
 */
#include "client/ui/conversation/emoji_picker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "client/ui/testing/heap_growth.h"
#include "client/ui/testing/main_window_fixture.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

// A cell's button face.
std::uint32_t cell_face() { return ui::accessible_node_of<&EmojiPickerCell::button>(); }

class EmojiPickerTest : public testing::MainWindowFixture {
 protected:
  // The first render makes sure the workspace exists before its flag is set; the second builds the
  // picker.
  std::shared_ptr<EmojiPicker> open() {
    render();
    window_->workspace()->emoji_picker_open.set(true);
    render();
    return window_->workspace()->emoji_picker.instance();
  }
};

TEST_F(EmojiPickerTest, ShowsTheEightChoicesInARowOverTheComposer) {
  const auto picker = open();
  ASSERT_TRUE(picker);
  const QImage image = frame();
  EXPECT_TRUE(near(pixel(image, 341, 664), 0x3B2E5B));
  EXPECT_EQ(window_->workspace()->item_rect(150).y + 654, 708) << "the frame moves down";
  // One cell per entry of kEmojiChoices, each read as a row instance of the cells repeater.
  for (std::size_t i = 0; i < kEmojiChoices.size(); ++i) {
    const auto cell = picker->cells.row_instance(i);
    ASSERT_TRUE(cell);
    const auto at = ui::item_window_position(cell, 0);
    ASSERT_TRUE(at);
    // Cells sit 43 px apart with a width of 38, leaving a 5 px gap; the last of eight starts at
    // 322 + 7 × 43 = 623.
    EXPECT_EQ(*at, (std::pair<float, float>{322.0F + 43.0F * static_cast<float>(i), 662}));
    EXPECT_EQ(cell->item_rect(0).width, 38);
    EXPECT_EQ(cell->item_rect(0).height, 34);
    EXPECT_EQ(cell->item_a11y_text(cell_face(), ui::A11yTextKind::Label),
              std::string(kEmojiChoices[i]));
    EXPECT_EQ(cell->item_role(cell_face()), ui::ItemRole::Button);
    EXPECT_EQ(cell->item_actions(cell_face()), ui::kButtonActions);
  }
  // The picker's height is fixed to the 34 px cell height.
  const ui::SizeLimits vertical = picker->size_limits(ui::Orientation::Vertical);
  EXPECT_EQ(vertical.min, 34);
  EXPECT_EQ(vertical.max, 34);
}

TEST_F(EmojiPickerTest, APickAppendsFocusesTheComposerAndCloses) {
  render();
  WorkspaceScreen& w = *window_->workspace();
  window_->connection().online.set(true);
  window_->channel().channel_id.set("c1");
  window_->channel().composer_text.set("hi");
  // The input's clip is given room, so that the input can take the focus.
  w.input_clip.width.set(600);
  w.input_clip.height.set(40);
  render();
  // The caret is placed inside the text before the pick, to show that the caret position is
  // ignored.
  w.composer.select_range(1, 1);
  const auto picker = open();
  ASSERT_TRUE(picker);
  const auto fire = picker->cells.row_instance(1);
  ASSERT_TRUE(fire);
  const auto at = ui::item_window_position(fire, 0);
  // Presses and releases at 19,17, the centre of a 38 by 34 cell.
  input().pointer_pressed(at->first + 19, at->second + 17, ui::PointerButton::Left);
  input().pointer_released(at->first + 19, at->second + 17, ui::PointerButton::Left);
  render();
  EXPECT_EQ(window_->channel().composer_text.get(), "hi🔥") << "at the end, not at the caret";
  EXPECT_TRUE(w.composer.has_focus());
  EXPECT_FALSE(w.emoji_picker_open.get());
  EXPECT_EQ(w.emoji_picker.instance(), nullptr);

  // Keys and the accessible action pick as well.
  for (const char* key : {"\n", " "}) {
    // Each pick closes the picker, so every pass opens a fresh one; a letter key is rejected,
    // while Enter and Space each append the last cell's emoji.
    const auto again = open();
    const auto rocket = again->cells.row_instance(7);
    ui::request_focus(*rocket, 3);
    render();
    EXPECT_EQ(input().key_pressed(ui::KeyEvent{"a", {}}), ui::EventResult::Reject);
    EXPECT_EQ(input().key_pressed(ui::KeyEvent{key, {}}), ui::EventResult::Accept);
    render();
  }
  // Opens once more and picks the first cell through its default accessible action, which appends
  // as the keys did.
  open()->cells.row_instance(0)->perform_item_action(cell_face(), ui::ActionDefault{});
  EXPECT_EQ(window_->channel().composer_text.get(), "hi🔥🚀🚀🙂");
}

TEST_F(EmojiPickerTest, AFocusedCellShowsItsRing) {
  const auto picker = open();
  const auto cell = picker->cells.row_instance(2);
  ASSERT_TRUE(cell);
  // An unfocused cell shows a 1 px border; node 3 of a cell takes the focus, which widens it to 2
  // and changes its colour.
  EXPECT_EQ(cell->button.face.border_width.get(), 1);
  EXPECT_EQ(cell->button.face.border_color.get(), ui::Brush(ui::Color::from_rgb(0x7050A9)));
  ui::request_focus(*cell, 3);
  render();
  EXPECT_EQ(cell->button.face.border_width.get(), 2);
  EXPECT_EQ(cell->button.face.border_color.get(), ui::Brush(ui::Color::from_rgb(0xAC92FF)));
}

TEST_F(EmojiPickerTest, CellsAreInertWhileADialogIsOpen) {
  const auto picker = open();
  // With a dialog active, the cell reports itself disabled and ignores its action, leaving the
  // composer empty and the picker open.
  window_->dialogs().active_dialog.set(Dialog::new_channel);
  render();
  const auto cell = picker->cells.row_instance(0);
  EXPECT_EQ(cell->item_a11y_text(cell_face(), ui::A11yTextKind::Enabled), "false");
  cell->perform_item_action(cell_face(), ui::ActionDefault{});
  EXPECT_EQ(window_->channel().composer_text.get(), "");
  EXPECT_TRUE(window_->workspace()->emoji_picker_open.get());
}

TEST_F(EmojiPickerTest, ClosingReleasesTheCellsInOrderWithTheirNotes) {
  ASSERT_TRUE(open());
  // The trace is hooked into the context only while the picker closes and is unhooked afterwards,
  // so it records just this teardown.
  ui::TeardownTrace trace;
  context_->teardown_trace = &trace;
  window_->workspace()->emoji_picker_open.set(false);
  render();
  std::vector<std::string> released;
  // Keeps only the unregister steps, each written as its depth followed by its component name.
  for (const ui::TeardownTrace::Entry& entry : trace.entries()) {
    if (entry.step == ui::TeardownTrace::Step::Unregister) {
      released.push_back(std::to_string(entry.depth) + entry.name);
    }
  }
  std::vector<std::string> expected{"0EmojiPicker"};
  // The picker goes first at depth 0, then each of the eight cells at depth 1 is directly followed
  // by its note at depth 2.
  for (int i = 0; i < 8; ++i) {
    expected.emplace_back("1EmojiPickerCell");
    expected.emplace_back("2EmojiCellNote");
  }
  EXPECT_EQ(released, expected);
  context_->teardown_trace = nullptr;
}

TEST_F(EmojiPickerTest, AThousandOpeningsAndClosingsLeaveTheHeapFlat) {
  // Opened, painted with its eight cells, closed and the gap repainted, as the event loop
  // would.
  const auto cycle = [this] {
    // Each cycle opens and paints the picker, closes it, and repaints the gap, checking that the
    // instance is gone.
    ASSERT_TRUE(open());
    window_->workspace()->emoji_picker_open.set(false);
    render();
    ASSERT_EQ(window_->workspace()->emoji_picker.instance(), nullptr);
  };
  const std::ptrdiff_t grown = testing::heap_growth(200, 1000, cycle);
  // Half a leaked cell per cycle; Qt's caches still move by some kilobytes now and then.
  EXPECT_LT(grown, static_cast<std::ptrdiff_t>(1000 * sizeof(EmojiPickerCell) / 2));
}

}  // namespace
}  // namespace qm::client
