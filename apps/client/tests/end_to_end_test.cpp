#include <gtest/gtest.h>

#include <memory>

#include "end_to_end_fixture.h"

namespace qm::client {
namespace {

class EndToEndTest : public ::testing::Test {
 protected:
  network::testing::DevServer server_;
  runtime::Runtime runtime_ = *runtime::Runtime::create();
  runtime::UiDispatcher dispatcher_;
};

TEST_F(EndToEndTest, ACompletedProfileLogsInToOneWorkspaceAndNeverBuildsOnboarding) {
  testing::EndToEndClient client(runtime_, dispatcher_, server_.origin(), "Алиса");
  client.render();
  const std::weak_ptr<WorkspaceScreen> first = client.window().workspace();
  ASSERT_FALSE(first.expired());
  bool onboarding_built = false;
  EXPECT_TRUE(testing::run_until(
      client, [&] { return client.window().online().get_untracked(); },
      [&] { onboarding_built = onboarding_built || client.window().onboarding() != nullptr; }));
  EXPECT_FALSE(onboarding_built);
  EXPECT_EQ(client.window().workspace(), first.lock()) << "the one workspace, kept";

  // The workspace is live: its composer follows the server's state, and what it sends comes
  // back from the server.
  MainWindow& window = client.window();
  WorkspaceScreen& workspace = *window.workspace();
  EXPECT_FALSE(workspace.composer_enabled.get()) << "no channel yet";
  window.create_channel().call("общий");
  ASSERT_TRUE(testing::run_until(
      client, [&] { return !window.channel_id().get_untracked().empty(); }, [] {}));
  ASSERT_TRUE(testing::run_until(
      client, [&] { return workspace.composer_enabled.get_untracked(); }, [] {}));
  EXPECT_EQ(workspace.placeholder.text.get(), "Написать в #общий");
  workspace.composer.replace_text("привет");
  client.render();
  workspace.perform_item_action(163, ui::ActionDefault{});
  const auto sent = [&] {
    const RowModel<MessageEntry>& messages = window.messages().get_untracked();
    return messages && messages->row_count() == 1 && messages->row_data(0)->text == "привет";
  };
  EXPECT_TRUE(testing::run_until(client, sent, [] {}));
  EXPECT_TRUE(testing::run_until(
      client, [&] { return window.composer_text().get_untracked().empty(); }, [] {}))
      << "the core clears the sent text";
}

}  // namespace
}  // namespace qm::client
