/*
 * Checks the workspace's members column as the main window binds it. It must show only from a
 * window width of 1100, keep its scroll offset while hidden, route a row's remove button to the
 * confirmation dialog, and leave focus and keyboard reach when hidden. SetUp fills the window with
 * two members, the account's own id first, and renders once. Row index 1 is therefore the other
 * member, and the tests use its remove button.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"
#include "workspace_screen.h"

namespace qm::client {
namespace {

// The members column inside the workspace, where the main window binds it.
class MembersColumnTest : public testing::MainWindowFixture {
 protected:
  void SetUp() override {
    window_->account_id().set(own_);
    window_->channel_name().set("общий");
    window_->online().set(true);
    window_->is_admin().set(true);
    window_->members().set(
        make_row_model<MemberEntry>({{own_, "Я", "Владелец"}, {other_, "Ann", "Участник"}}));
    render();
  }

  WorkspaceScreen& workspace() { return *window_->workspace(); }
  MembersPanel& panel() { return workspace().members_column; }
  // Row 1 holds other_; the own row at 0 is not used for removal here.
  std::shared_ptr<MemberRowCloseButton> remove_button() {
    return panel().rows.row_instance(1)->remove.instance();
  }
  bool focused(const ui::FocusScopeItem& scope) { return scope.has_focus.get(); }

  // Both ids are qm_ followed by 64 characters. Ids of this shape reach the pending member, while
  // "../x" and an empty string do not, as the removal test shows.
  const std::string own_ = "qm_" + std::string(64, '0');
  const std::string other_ = "qm_" + std::string(64, 'a');
};

TEST_F(MembersColumnTest, ShowsFromElevenHundredPixelsAndKeepsItsScroll) {
  resize(1100, 800);
  // At 1100 wide the column starts at 868, so it spans 232 pixels and the sampled pixel at 1090
  // lies inside it.
  EXPECT_TRUE(near(pixel(frame(), 1090, 40), 0x191722)) << "the column starts at 868";
  EXPECT_EQ(panel().root.x.get(), 868);

  std::vector<MemberEntry> many;
  for (int i = 0; i < 20; ++i) {
    // The ids cycle through six endings, so the 20 rows repeat ids; they are there only to give
    // the list enough height to scroll.
    many.push_back(
        {"qm_" + std::string(63, 'b') + static_cast<char>('a' + i % 6), "M", "Участник"});
  }
  window_->members().set(make_row_model(many));
  render();
  // A negative viewport_y scrolls the list content up by 100, showing rows further down.
  panel().list.content.viewport_y.set(-100);
  resize(1099, 800);
  EXPECT_FALSE(near(pixel(frame(), 1090, 40), 0x191722)) << "hidden below 1100";
  resize(1280, 800);
  render();
  EXPECT_EQ(panel().list.content.viewport_y.get(), -100) << "the offset survives hiding";
}

TEST_F(MembersColumnTest, RemoveOpensTheConfirmationForThatMember) {
  const auto button = remove_button();
  ASSERT_NE(button, nullptr);
  // The press lands inside row 1's remove button, 18 + 168 + 10 from the column's left edge and 63
  // + 20 below the list's top.
  const float x = panel().root.x.get() + 18 + 168 + 10;
  const float y = panel().list.root.y.get() + 63 + 20;
  input().pointer_pressed(x, y, ui::PointerButton::Left);
  input().pointer_released(x, y, ui::PointerButton::Left);
  EXPECT_TRUE(focused(button->button.focus));
  EXPECT_EQ(window_->pending_member_id().get(), other_);
  EXPECT_EQ(window_->active_dialog().get(), 7);

  // Whatever reaches the workspace, only an account id becomes the pending member.
  window_->active_dialog().set(0);
  window_->pending_member_id().set("");
  panel().request_remove_member.call("../x");
  panel().request_remove_member.call("");
  EXPECT_EQ(window_->pending_member_id().get(), "");
  EXPECT_EQ(window_->active_dialog().get(), 0);
}

TEST_F(MembersColumnTest, AHiddenColumnIsOutOfTheKeyboardsReach) {
  resize(1100, 800);
  render();
  const auto button = remove_button();
  ui::request_focus(*button, ui::item_node(*button, &button->button.focus));
  ASSERT_TRUE(focused(button->button.focus));
  // Shrinking by a single pixel crosses the 1100 threshold and hides the column.
  resize(1099, 800);
  render();
  EXPECT_FALSE(focused(button->button.focus)) << "focus in a column that hides is cleared";
  (void)input().key_pressed(ui::KeyEvent{.text = "\n", .modifiers = {}});
  EXPECT_EQ(window_->active_dialog().get(), 0);

  // None of 60 forward focus moves may land on the column's invite button or on the remove button
  // while the column is hidden.
  for (int i = 0; i < 60; ++i) {
    input().move_focus(true);
    EXPECT_FALSE(focused(panel().invite.focus)) << i;
    EXPECT_FALSE(focused(button->button.focus)) << i;
  }
}

}  // namespace
}  // namespace qm::client
