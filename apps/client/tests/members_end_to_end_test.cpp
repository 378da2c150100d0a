/*
 * Checks the member list from both sides of a channel with an owner and one member, using the
 * OwnerAndMemberTest fixture's two clients. The first test reads roles, highlighting and remove
 * buttons from the rendered rows, then removes the member through the confirmation dialog and
 * waits until both clients show the result. The second has the member try to remove the owner and
 * expects the server's refusal to leave both memberships intact. run_until pumps both clients
 * until the server's answer shows in window state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "end_to_end_fixture.h"

namespace qm::client {
namespace {

class MembersEndToEndTest : public testing::OwnerAndMemberTest {
 protected:
  // Scans the client's member rows by account id; returns false on an empty list.
  bool lists(testing::EndToEndClient& client, const std::string& account_id) {
    const RowModel<MemberEntry>& members = client.window().channel().members.get_untracked();
    for (std::size_t row = 0; row < testing::rows_in(members); ++row) {
      if (members->row_data(row)->id == account_id) return true;
    }
    return false;
  }
};

TEST_F(MembersEndToEndTest, TheOwnerSeesRolesAndRemovesAMemberThroughTheConfirmation) {
  MembersPanel& panel = owner_.workspace().members_column;
  owner_.render();
  // Row 0 is the owner's own row and row 1 the member's, as the id checks below confirm.
  EXPECT_EQ(panel.member_count_text.get(), "2");
  const std::shared_ptr<MemberRow> own = panel.rows.row_instance(0);
  const std::shared_ptr<MemberRow> other = panel.rows.row_instance(1);
  ASSERT_TRUE(own && other);
  EXPECT_EQ(own->data.get().id, owner_.account_id());
  EXPECT_EQ(own->role.text.get(), "Владелец");
  EXPECT_TRUE(own->avatar.highlighted.get());
  EXPECT_EQ(own->remove.instance(), nullptr) << "never on the own row";
  EXPECT_EQ(other->data.get().id, member_.account_id());
  EXPECT_EQ(other->nickname.text.get(), "Борис");
  EXPECT_EQ(other->role.text.get(), "Участник");
  EXPECT_FALSE(other->avatar.highlighted.get());
  ASSERT_NE(other->remove.instance(), nullptr);
  // The avatars' probes: the own colour on the first row, the other's on the second.
  const QImage image = owner_.frame();
  EXPECT_TRUE(testing::near_colour(testing::probe_pixel(image, 1070, 270), 0x7956BD));
  EXPECT_TRUE(testing::near_colour(testing::probe_pixel(image, 1070, 333), 0x4B5574));

  // The member may manage nothing: no row of theirs has a button.
  member_.render();
  MembersPanel& members_view = member_.workspace().members_column;
  EXPECT_EQ(members_view.member_count_text.get(), "2");
  // Two rows, matching the count just read; an ASSERT stops the test before a null row is
  // dereferenced.
  for (std::size_t row = 0; row < 2; ++row) {
    ASSERT_TRUE(members_view.rows.row_instance(row)) << row;
    EXPECT_EQ(members_view.rows.row_instance(row)->remove.instance(), nullptr) << row;
  }

  // The row's button asks for the confirmation; its action removes the member.
  owner_.click(*other->remove.instance(), 1);
  MainWindow& window = owner_.window();
  EXPECT_EQ(window.channel().pending_member_id.get(), member_.account_id());
  ASSERT_EQ(window.dialogs().active_dialog.get(), Dialog::confirm_remove_member);
  const std::shared_ptr<ConfirmDialog> confirm = owner_.workspace().confirm_dialog.instance();
  ASSERT_TRUE(confirm);
  // Confirming closes the dialog at once, while the removal itself finishes later on the server.
  owner_.click(*confirm, 10);
  EXPECT_EQ(window.dialogs().active_dialog.get(), Dialog::none);
  // The owner's count drops to 1 only after the server's answer arrives, so both clients are
  // pumped.
  EXPECT_TRUE(testing::run_until({&owner_, &member_},
                                 [&] { return panel.member_count_text.get_untracked() == "1"; }));
  EXPECT_FALSE(lists(owner_, member_.account_id()));
  // The removed member's channel list empties, which shows the removal reached the other client.
  EXPECT_TRUE(testing::run_until({&owner_, &member_}, [&] {
    return testing::rows_in(member_.window().channel().channels.get_untracked()) == 0;
  })) << "the removed member no longer sees the channel";
}

TEST_F(MembersEndToEndTest, TheServerRefusesAMembersRemovalOfTheOwner) {
  MainWindow& window = member_.window();
  // Called straight on the window, since the member's rows have no remove button to click.
  window.channel().remove_member.call(owner_.account_id());
  EXPECT_TRUE(testing::run_until({&owner_, &member_}, [&] {
    return window.dialogs().dialog_status.get_untracked() ==
           "Это может сделать только владелец канала";
  })) << window.dialogs().dialog_status.get_untracked();
  // Busy is cleared after the refusal, so the member's connection is free for the message below.
  EXPECT_FALSE(window.connection().busy.get());

  // Both still belong: a message of the member's reaches the owner.
  window.channel().send_message.call("я здесь");
  EXPECT_TRUE(testing::run_until({&owner_, &member_}, [&] {
    const RowModel<MessageEntry>& messages = owner_.window().channel().messages.get_untracked();
    // Exactly one row, holding the member's text, shows the member can still post and the owner
    // still receives it.
    return testing::rows_in(messages) == 1 && messages->row_data(0)->text == "я здесь";
  }));
  EXPECT_TRUE(lists(owner_, owner_.account_id()));
  EXPECT_TRUE(lists(member_, owner_.account_id()));
  // The owner's count stays at 2 after the refused removal.
  EXPECT_EQ(owner_.workspace().members_column.member_count_text.get(), "2");
}

}  // namespace
}  // namespace qm::client
