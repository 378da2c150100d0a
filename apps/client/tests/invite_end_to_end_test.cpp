/*
 * Drives two end-to-end clients, an inviting channel owner and a joining friend, through the
 * invite and join dialogs against the fixture's DevServer. SetUp creates one channel as the owner
 * and waits for the friend to come online, so each test starts from one channel with only its
 * owner in it. Tests act by clicking accessibility nodes and reading the windows' dialog state.
 * They then pump the clients with run_until until the server's asynchronous answer shows in that
 * state. The first test follows a link from creation through copy, paste and join; the second
 * checks that a used-up or a revoked link leaves the join dialog open with its reason.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "client/ui/dialogs/invite_dialog.h"
#include "client/ui/dialogs/join_link_dialog.h"
#include "client/ui/workspace/workspace_screen.h"
#include "end_to_end_fixture.h"

namespace qm::client {
namespace {

// Items of the two dialogs.
std::uint32_t create_node() { return ui::accessible_node_of<&InviteDialog::create>(); }
std::uint32_t copy_node() { return ui::accessible_node_of<&InviteDialog::copy>(); }
std::uint32_t paste_node() { return ui::accessible_node_of<&JoinLinkDialog::paste>(); }
std::uint32_t join_node() { return ui::accessible_node_of<&JoinLinkDialog::submit>(); }
// The member-pointer path names the line field nested inside the dialog's form and its entry.
std::uint32_t link_input_node() {
  return ui::accessible_node_of<&JoinLinkDialog::form, &OneFieldDialog::entry,
                                &OneLineField::field>();
}
// The members column's invite button in the workspace.
std::uint32_t invite_card_node() {
  return ui::accessible_node_of<&WorkspaceScreen::members_column, &MembersPanel::invite>();
}

// Both failure cases of the second test expect this same status, whether the link was used up or
// revoked.
constexpr char kGone[] =
    "Приглашение истекло, отозвано или все входы использованы. Попроси друга создать новую "
    "ссылку.";

// A channel owner who invites and a friend who joins, each with a window, against the
// reference server.
class InviteEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channel_ = testing::create_channel(owner_, "общий");
    // An empty id means the channel was not created; has_channel later looks for this id in the
    // friend's rows.
    ASSERT_FALSE(channel_.empty());
    ASSERT_TRUE(testing::wait_online(friend_));
  }

  // A link made by the owner through the core, the dialog left closed.
  std::string invite(int uses) {
    MainWindow& window = owner_.window();
    // Clearing the link first lets the wait below tell a fresh link from one left over by an
    // earlier call, which matters because the second test calls this twice.
    window.dialogs().invite_link.set("");
    window.dialogs().create_invite.call(uses);
    // On a timeout the predicate never held, so the link is still empty and the empty string is
    // returned.
    EXPECT_TRUE(testing::run_until(
        {&owner_}, [&] { return !window.dialogs().invite_link.get_untracked().empty(); }));
    return window.dialogs().invite_link.get_untracked();
  }

  // The friend's join dialog, opened from the channel column's entry.
  std::shared_ptr<JoinLinkDialog> open_join_dialog(testing::EndToEndClient& client) {
    client.workspace().join_link_or_settings();
    // The render lets the opened dialog exist before its instance is read; callers assert the
    // pointer is non-null.
    client.render();
    return client.workspace().join_link_dialog.instance();
  }

  // Scans the client's channel rows by id; returns true on the first match and false on an empty
  // list.
  static bool has_channel(testing::EndToEndClient& client, const std::string& id) {
    const RowModel<ChannelEntry>& channels = client.window().channel().channels.get_untracked();
    for (std::size_t row = 0; row < testing::rows_in(channels); ++row) {
      if (channels->row_data(row)->id == id) return true;
    }
    return false;
  }

  // Members initialise in declaration order, so the server and runtime exist before the two
  // clients that take its origin and the runtime.
  network::testing::DevServer server_;
  runtime::Runtime runtime_ = *runtime::Runtime::create();
  runtime::UiDispatcher dispatcher_;
  testing::EndToEndClient owner_{runtime_, dispatcher_, server_.origin(), "Алиса"};
  testing::EndToEndClient friend_{runtime_, dispatcher_, server_.origin(), "Борис"};
  std::string channel_;
};

TEST_F(InviteEndToEndTest, TheOwnerCreatesAndCopiesALinkThatTheFriendJoinsBy) {
  MainWindow& a = owner_.window();
  owner_.render();
  owner_.click(owner_.workspace(), invite_card_node());
  ASSERT_EQ(a.dialogs().active_dialog.get(), Dialog::invite);
  const std::shared_ptr<InviteDialog> dialog = owner_.workspace().invite_dialog.instance();
  ASSERT_TRUE(dialog);
  // Clicking node 1 of the preset at row 1 selects five uses, as the next check pins.
  owner_.click(*dialog->presets.row_instance(1), 1);
  EXPECT_EQ(a.dialogs().invite_uses.get(), 5);

  // The request runs: the button says so and takes no second click.
  owner_.click(*dialog, create_node());
  EXPECT_EQ(dialog->create_label.get(), "Создаём ссылку…");
  // While the request runs, the accessibility text reports the create button as disabled.
  EXPECT_EQ(dialog->item_a11y_text(create_node(), ui::A11yTextKind::Enabled), "false");
  ASSERT_TRUE(testing::run_until({&owner_},
                                 [&] { return !a.dialogs().invite_link.get_untracked().empty(); }));
  // The link can arrive before busy clears, so both waits come before the checks on the restored
  // label and button.
  ASSERT_TRUE(testing::run_until({&owner_}, [&] { return !a.connection().busy.get_untracked(); }));
  EXPECT_EQ(dialog->create_label.get(), "Создать приглашение");
  EXPECT_EQ(dialog->item_a11y_text(create_node(), ui::A11yTextKind::Enabled), "true");
  const std::string link = dialog->link.field.input.text.get();
  // A created link is the scheme and invite path followed by exactly 64 lowercase hex characters.
  EXPECT_TRUE(std::regex_match(link, std::regex("quillmoor://invite/[0-9a-f]{64}"))) << link;

  owner_.click(*dialog, copy_node());
  EXPECT_EQ(owner_.clipboard().text(), std::optional<std::string>(link));
  EXPECT_EQ(dialog->bottom_line.text.get(), "Ссылка скопирована. Отправь её другу.");

  // The friend pastes the link they were sent and joins.
  MainWindow& b = friend_.window();
  // The copied text sits on the owner's clipboard, so the friend's clipboard is given the same
  // link by hand.
  friend_.clipboard().set_text(link);
  const std::shared_ptr<JoinLinkDialog> join = open_join_dialog(friend_);
  ASSERT_TRUE(join);
  friend_.click(*join, paste_node());
  EXPECT_EQ(b.dialogs().join_link.get(), link);
  friend_.click(*join, join_node());
  // The joining flag, the inert buttons and the label all change on the click itself, before any
  // answer from the server.
  EXPECT_TRUE(b.dialogs().joining.get());
  EXPECT_FALSE(join->buttons_enabled.get()) << "inert while the join runs";
  EXPECT_EQ(join->join_label.get(), "Присоединяемся…");
  // Success shows as the dialog closing; on a timeout, the dialog status is printed to give the
  // reason.
  EXPECT_TRUE(testing::run_until({&owner_, &friend_}, [&] {
    return b.dialogs().active_dialog.get_untracked() == Dialog::none;
  })) << b.dialogs().dialog_status.get_untracked();
  // A successful join clears the stored link and the joining flag and selects the joined channel.
  EXPECT_EQ(b.dialogs().join_link.get(), "");
  EXPECT_FALSE(b.dialogs().joining.get());
  EXPECT_TRUE(has_channel(friend_, channel_));
  EXPECT_EQ(b.channel().channel_id.get(), channel_);
  // The owner's member column counts the friend too once the server's update reaches the owner.
  EXPECT_TRUE(testing::run_until({&owner_, &friend_}, [&] {
    return owner_.workspace().members_column.member_count_text.get_untracked() == "2";
  }));
}

TEST_F(InviteEndToEndTest, AnUsedUpOrRevokedLinkLeavesTheJoinDialogOpenWithTheReason) {
  // Used up: a third user takes the one use first.
  testing::EndToEndClient third(runtime_, dispatcher_, server_.origin(), "Вера");
  ASSERT_TRUE(testing::wait_online(third));
  // A single use, taken by the third user, leaves this link used up before the friend tries it.
  const std::string used_up = invite(1);
  third.window().dialogs().redeem_invite_link.call(used_up);
  ASSERT_TRUE(testing::run_until({&owner_, &third}, [&] { return has_channel(third, channel_); }));
  // Revoked: every invite of the channel is withdrawn.
  const std::string revoked = invite(3);
  owner_.window().dialogs().revoke_all_invites.call();
  // Busy clearing on the owner marks the revoke as finished before the friend tries either link.
  ASSERT_TRUE(testing::run_until(
      {&owner_}, [&] { return !owner_.window().connection().busy.get_untracked(); }));

  MainWindow& b = friend_.window();
  const std::shared_ptr<JoinLinkDialog> join = open_join_dialog(friend_);
  ASSERT_TRUE(join);
  for (const std::string& link : {used_up, revoked}) {
    // Setting the field through its accessibility action replaces the previous link on each pass
    // without the clipboard.
    join->perform_item_action(link_input_node(), ui::ActionSetValue{link});
    friend_.click(*join, join_node());
    // ASSERT, since the wait below only means something once a join has actually started.
    ASSERT_TRUE(b.dialogs().joining.get()) << link;
    EXPECT_TRUE(testing::run_until({&owner_, &friend_}, [&] {
      return !b.dialogs().joining.get_untracked();
    })) << link;
    EXPECT_EQ(b.dialogs().active_dialog.get(), Dialog::join_link);
    EXPECT_EQ(b.dialogs().dialog_status.get(), kGone);
    EXPECT_EQ(join->status.text.get(), kGone);
    EXPECT_TRUE(join->buttons_enabled.get());
    EXPECT_EQ(join->item_a11y_text(join_node(), ui::A11yTextKind::Enabled), "true");
    EXPECT_EQ(join->item_a11y_text(paste_node(), ui::A11yTextKind::Enabled), "true");
    EXPECT_EQ(b.dialogs().join_link.get(), link) << "the link stays for another try";
    EXPECT_FALSE(has_channel(friend_, channel_));
  }
}

}  // namespace
}  // namespace qm::client
