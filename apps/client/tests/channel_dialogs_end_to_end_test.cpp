#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/ui/workspace/workspace_screen.h"
#include "end_to_end_fixture.h"
#include "ui/model/item_walk.h"

namespace qm::client {
namespace {

// The dialogs send what the user typed and close at once; what the server refuses comes back as
// its own text in the notice banner.
class ChannelDialogsEndToEndTest : public testing::OwnerAndMemberTest {
 protected:
  // A click in the middle of `item`, one of `component`'s items.
  static void click(testing::EndToEndClient& client, ui::Component& component, const void* item) {
    client.click(component, ui::item_node(component, item));
  }

  // Runs both clients until `client`'s banner reads `expected`; answers what it reads by then
  // ("" without a banner).
  std::string banner_once_it_reads(testing::EndToEndClient& client, const std::string& expected) {
    WorkspaceScreen& w = client.workspace();
    const auto reads = [&w] {
      const std::shared_ptr<NoticeBanner> banner = w.banner.instance();
      return banner ? banner->text.text.get_untracked() : std::string();
    };
    (void)testing::run_until({&owner_, &member_}, [&] { return reads() == expected; });
    return reads();
  }
};

TEST_F(ChannelDialogsEndToEndTest, ANameTheServerRefusesEndsInTheBanner) {
  WorkspaceScreen& w = owner_.workspace();
  MainWindow& window = owner_.window();
  click(owner_, w, &w.rail.new_channel_button.face);
  const std::shared_ptr<CreateChannelDialog> dialog = w.create_channel_dialog.instance();
  ASSERT_TRUE(dialog);
  click(owner_, *dialog, &dialog->form.entry.field.input);
  for (int typed = 0; typed < 65; ++typed) owner_.key("a");
  EXPECT_EQ(window.dialogs().new_channel_name.get(), std::string(65, 'a'));
  click(owner_, *dialog, &dialog->button.face);
  EXPECT_EQ(window.dialogs().active_dialog.get(), Dialog::none)
      << "the dialog closes without waiting";

  const std::string refusal = "Название канала: до 64 символов, без переносов строк";
  EXPECT_EQ(banner_once_it_reads(owner_, refusal), refusal);
  EXPECT_EQ(testing::rows_in(window.channel().channels.get()), 1U);
  EXPECT_FALSE(window.connection().busy.get());
}

TEST_F(ChannelDialogsEndToEndTest, AMembersDeleteEndsInTheBannerAndTheChannelStays) {
  // The header offers the administration only to those who may manage the channel; a member's
  // window opened it anyway, as a stale one could, and the server has the last word.
  WorkspaceScreen& w = member_.workspace();
  MainWindow& window = member_.window();
  w.open_channel_management();
  member_.render();
  const std::shared_ptr<ChannelAdminDialog> admin = w.channel_admin_dialog.instance();
  ASSERT_TRUE(admin);
  click(member_, *admin, &admin->delete_button.face);
  ASSERT_EQ(window.dialogs().active_dialog.get(), Dialog::confirm_delete_channel);
  const std::shared_ptr<ConfirmDialog> confirm = w.confirm_dialog.instance();
  ASSERT_TRUE(confirm);
  click(member_, *confirm, &confirm->action_button.face);
  EXPECT_EQ(window.dialogs().active_dialog.get(), Dialog::none);

  const std::string refusal = "Это может сделать только владелец канала";
  EXPECT_EQ(banner_once_it_reads(member_, refusal), refusal);
  EXPECT_FALSE(window.connection().busy.get());
  EXPECT_EQ(window.channel().channel_id.get(), channel_);
  EXPECT_EQ(owner_.window().channel().channel_id.get(), channel_);
  EXPECT_EQ(testing::rows_in(owner_.window().channel().channels.get()), 1U);
}

}  // namespace
}  // namespace qm::client
