/*
 * Tests the members column inside the workspace, as the main window binds it. SetUp signs in an
 * account, selects a channel, goes online as an admin and lists two members, the account itself
 * and one other, then renders. The tests cover when the column shows and whether its scroll offset
 * survives, that removal leads only to a confirmation for the clicked member, and that a hidden
 * column holds no focus. They also check the card and footer geometry through the workspace's node
 * numbers, and the dynamic nodes' instance ranges and walk order.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "client/ui/testing/main_window_fixture.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/input/input_dispatcher.h"
#include "ui/layout/text_limits.h"
#include "ui/model/item_walk.h"

namespace qm::client {
namespace {

// The members column inside the workspace, where the main window binds it.
class MembersColumnTest : public testing::MainWindowFixture {
 protected:
  void SetUp() override {
    window_->account().account_id.set(own_);
    window_->channel().channel_name.set("общий");
    window_->connection().online.set(true);
    // is_admin makes may_remove_members true, so the other member's row shows a removal button.
    window_->channel().is_admin.set(true);
    window_->channel().members.set(
        make_row_model<MemberEntry>({{own_, "Я", "Владелец"}, {other_, "Ann", "Участник"}}));
    render();
  }

  WorkspaceScreen& workspace() { return *window_->workspace(); }
  MembersPanel& panel() { return workspace().members_column; }
  std::shared_ptr<MemberRowCloseButton> remove_button() {
    // Row 1 is the other member; the account's own row offers no removal.
    return panel().rows.row_instance(1)->remove.instance();
  }
  bool focused(const ui::FocusScopeItem& scope) { return scope.has_focus.get(); }

  // The ids take the shape "qm_" plus 64 characters; the removal test shows that strings of other
  // shapes do not become pending.
  const std::string own_ = "qm_" + std::string(64, '0');
  const std::string other_ = "qm_" + std::string(64, 'a');
};

TEST_F(MembersColumnTest, ShowsFromElevenHundredPixelsAndKeepsItsScroll) {
  resize(1100, 800);
  // The panel is 232 px wide, so at a window width of 1100 its root starts at 1100 − 232 = 868.
  EXPECT_TRUE(near(pixel(frame(), 1090, 40), 0x191722)) << "the column starts at 868";
  EXPECT_EQ(panel().root.x.get(), 868);

  std::vector<MemberEntry> many;
  // Twenty rows are enough to make the list scroll; i % 6 means the ids repeat every six rows.
  for (int i = 0; i < 20; ++i) {
    many.push_back(
        {"qm_" + std::string(63, 'b') + static_cast<char>('a' + i % 6), "M", "Участник"});
  }
  window_->channel().members.set(make_row_model(many));
  render();
  panel().list.content.viewport_y.set(-100);
  // The window is shrunk just below the threshold to hide the column, then widened again to show
  // that the scroll offset was kept.
  resize(1099, 800);
  EXPECT_FALSE(near(pixel(frame(), 1090, 40), 0x191722)) << "hidden below 1100";
  resize(1280, 800);
  render();
  EXPECT_EQ(panel().list.content.viewport_y.get(), -100) << "the offset survives hiding";
}

TEST_F(MembersColumnTest, RemoveOpensTheConfirmationForThatMember) {
  const auto button = remove_button();
  ASSERT_NE(button, nullptr);
  // The x is the panel's left edge, plus the 18-px inset, plus 168 (the 196-px row minus the 28-px
  // button), plus 10 into the button. The y is the list's top, plus row 0's 63-px height, plus 20
  // into row 1.
  const float x = panel().root.x.get() + 18 + 168 + 10;
  const float y = panel().list.root.y.get() + 63 + 20;
  input().pointer_pressed(x, y, ui::PointerButton::Left);
  input().pointer_released(x, y, ui::PointerButton::Left);
  EXPECT_TRUE(focused(button->button.focus));
  EXPECT_EQ(window_->channel().pending_member_id.get(), other_);
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::confirm_remove_member);

  // Whatever reaches the workspace, only an account id becomes the pending member.
  window_->dialogs().active_dialog.set(Dialog::none);
  window_->channel().pending_member_id.set("");
  // A path-like string and an empty string are passed straight to the callback; neither may set a
  // pending member or open a dialog.
  panel().request_remove_member.call("../x");
  panel().request_remove_member.call("");
  EXPECT_EQ(window_->channel().pending_member_id.get(), "");
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none);
}

TEST_F(MembersColumnTest, AHiddenColumnIsOutOfTheKeyboardsReach) {
  resize(1100, 800);
  render();
  const auto button = remove_button();
  ui::request_focus(*button, ui::item_node(*button, &button->button.focus));
  ASSERT_TRUE(focused(button->button.focus));
  resize(1099, 800);
  render();
  EXPECT_FALSE(focused(button->button.focus)) << "focus in a column that hides is cleared";
  (void)input().key_pressed(ui::KeyEvent{.text = "\n", .modifiers = {}});
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none);

  // Sixty steps of focus movement cycle through the window's focus chain without landing on the
  // hidden invite or removal button.
  for (int i = 0; i < 60; ++i) {
    input().move_focus(true);
    EXPECT_FALSE(focused(panel().invite.focus)) << i;
    EXPECT_FALSE(focused(button->button.focus)) << i;
  }
}

// The invite promo card and the footer, read through the workspace's nodes (the panel's are
// 170 on): the card's border and corners, its stack of icon, title, body and button, the
// label's cap, the shield in its cell.
TEST_F(MembersColumnTest, PromoCardAndFooterKeepTheirGeometry) {
  WorkspaceScreen& w = workspace();
  // The panel's nodes start at 170 in the workspace, so local numbers are added to it.
  constexpr std::uint32_t kPanel = 170;
  const auto rect = [&w](std::uint32_t local) { return w.item_rect(kPanel + local); };
  struct Case {
    std::uint32_t local;
    ui::ItemRect rect;
  };
  const Case cases[] = {
      {9, {18, 584, 196, 158}},  // the card, above the footer's 28 + 12 and the 18 of padding
      {44, {15, 15, 23, 23}},   {48, {0, 0, 166, 34}}, {10, {18, 754, 196, 28}},
      {52, {0, 0, 14, 28}},     {54, {0, 7, 14, 14}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rect(c.local), c.rect) << c.local;
  }
  EXPECT_EQ(rect(53).x, 21) << "after the 14-px icon cell and the 7-px gap";
  EXPECT_EQ(rect(53).height, 28);
  // Padding plus icon plus gap: 15 + 23 + 9 = 47.
  EXPECT_EQ(rect(45).y, 15 + 23 + 9);
  EXPECT_EQ(rect(46).y, rect(45).y + rect(45).height + 9);
  EXPECT_EQ(rect(47).y, rect(46).y + rect(46).height + 9);
  EXPECT_LE(rect(47).y + 34, 158 - 1) << "the button stays inside the card's border";

  // Title and body in two lines between them leave the button resting on the 15-px padding:
  // the stretch takes up what the texts do not fill.
  const std::string body = panel().card_body.text.get();
  panel().card_body.text.set("Одна ссылка — и друг здесь.\nВходы выбираешь ты.");
  render();
  // Card height minus bottom padding minus button height: 158 − 15 − 34 = 109.
  EXPECT_EQ(rect(47), (ui::ItemRect{15, 109, 166, 34}));
  panel().card_body.text.set(body);

  const QImage image = frame();
  const int card_x = static_cast<int>(panel().root.x.get()) + 18;
  EXPECT_TRUE(near(pixel(image, card_x + 80, 584), 0x42334F)) << "top border";
  EXPECT_TRUE(near(pixel(image, card_x, 584 + 79), 0x42334F)) << "left border";
  EXPECT_TRUE(near(pixel(image, card_x + 3, 584 + 79), 0x2C243B)) << "fill";
  EXPECT_TRUE(near(pixel(image, card_x + 1, 585), 0x191722)) << "a corner rounded at 16";

  // A caption wider than 142 px gets 142 and is elided inside the face's 12-px padding.
  const std::shared_ptr<MembersInviteLabel> label = panel().invite.content.instance();
  ASSERT_TRUE(label);
  // The cap is the 166-px face minus 12 px of padding on each side: 166 − 24 = 142. Centred text
  // has its middle at 166 / 2 = 83.
  EXPECT_LT(label->text.width.get(), 142);
  EXPECT_NEAR(label->text.x.get() + label->text.width.get() / 2, 83, 0.5) << "centred";
  label->text.text.set("Пригласить друга, подругу и ещё кого-нибудь");
  const QImage capped = frame();
  EXPECT_EQ(label->text.x.get(), 12);
  EXPECT_EQ(label->text.width.get(), 142);
  EXPECT_EQ(label->text.overflow.get(), ui::TextOverflow::Elide);
  const int face_x = card_x + 15;
  const int face_mid = static_cast<int>(584 + rect(47).y + 17);
  // Scans face-relative x from 155 to 163, past the capped text's end at 12 + 142 = 154, so any
  // glyph drawn beyond the cap would show up.
  for (int x = face_x + 155; x < face_x + 164; ++x) {
    EXPECT_TRUE(near(pixel(capped, x, face_mid), 0x3B2E5B)) << "no glyph past the cap at " << x;
  }
}

// The column's four dynamic nodes are the workspace's 37 to 40: their instances, the lookups
// and where a walk meets them.
TEST_F(MembersColumnTest, DynamicNodesAnswerThroughTheWorkspace) {
  WorkspaceScreen& w = workspace();
  // Records each name once, at the first visit, so the result is the order in which a walk first
  // reaches each part.
  const auto first_met = [&w] {
    MembersPanel& p = w.members_column;
    std::vector<std::string> order;
    const auto meet = [&order](const std::string& name) {
      if (std::ranges::find(order, name) == order.end()) order.push_back(name);
    };
    ui::walk_items(
        w,
        [&](const ui::PlacedItem& placed) {
          const void* item = std::visit([](auto* i) -> const void* { return i; }, placed.item);
          if (&placed.component == p.roster.instance().get()) meet("roster");
          if (item == &p.caption.text) meet("caption");
          for (std::size_t r = 0; r < 2; ++r) {
            if (&placed.component == p.rows.row_instance(r).get()) meet("row " + std::to_string(r));
          }
          if (&placed.component == p.empty_hint.instance().get()) meet("hint");
          if (item == &p.card) meet("card");
          if (&placed.component == p.invite.content.instance().get()) meet("label");
          if (item == &p.shield.image) meet("shield");
          return true;
        },
        [](const ui::PlacedItem&) {});
    return order;
  };

  // Nodes 37 to 40 are the roster, the rows, the hint and the invite label. The ranges are one
  // roster, two rows, no hint and one label.
  EXPECT_EQ(w.instance_range(37), (ui::InstanceRange{0, 1}));
  EXPECT_EQ(w.instance_range(38), (ui::InstanceRange{0, 2}));
  EXPECT_EQ(w.instance_range(39), (ui::InstanceRange{0, 0}));
  EXPECT_EQ(w.instance_range(40), (ui::InstanceRange{0, 1}));
  EXPECT_EQ(w.instance_at(37, 0).lock(), panel().roster.instance());
  EXPECT_EQ(w.instance_at(38, 1).lock(), panel().rows.row_instance(1));
  EXPECT_EQ(w.instance_at(40, 0).lock(), panel().invite.content.instance());
  EXPECT_EQ(first_met(), (std::vector<std::string>{"roster", "caption", "row 0", "row 1", "card",
                                                   "label", "shield"}));

  // No channel and nobody in it: the roster goes, the hint comes after the list.
  window_->channel().channel_name.set("");
  window_->channel().members.set(make_row_model<MemberEntry>({}));
  render();
  EXPECT_EQ(w.instance_range(37), (ui::InstanceRange{0, 0}));
  EXPECT_EQ(w.instance_range(38), (ui::InstanceRange{0, 0}));
  EXPECT_EQ(w.instance_range(39), (ui::InstanceRange{0, 1}));
  EXPECT_EQ(w.instance_at(39, 0).lock(), panel().empty_hint.instance());
  EXPECT_EQ(first_met(), (std::vector<std::string>{"caption", "hint", "card", "label", "shield"}));
}

}  // namespace
}  // namespace qm::client
