#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>

#include "end_to_end_fixture.h"
#include "ui/model/item_walk.h"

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

TEST_F(EndToEndTest, TheEmptyStateFollowsTheAccountTheChannelAndTheServer) {
  testing::EndToEndClient client(runtime_, dispatcher_, server_.origin(), "Борис");
  MainWindow& window = client.window();
  ASSERT_TRUE(testing::run_until(
      client, [&] { return window.online().get_untracked(); }, [] {}));
  const auto state = [&] { return window.workspace()->chat.empty_state.instance(); };
  const auto title = [&] { return state()->title.text.get_untracked(); };
  ASSERT_TRUE(state());
  EXPECT_EQ(title(), "Всё начинается с канала");
  ASSERT_TRUE(state()->create_channel_button.instance());
  ASSERT_TRUE(state()->have_link_button.instance());

  // As the create-channel dialog would raise it: both buttons dim while the server works.
  window.create_channel().call("Кухня");
  EXPECT_TRUE(window.busy().get_untracked());
  client.render();
  const QImage frame = client.platform().snapshot();
  for (const std::shared_ptr<ui::Component>& button :
       {std::shared_ptr<ui::Component>(state()->create_channel_button.instance()),
        std::shared_ptr<ui::Component>(state()->have_link_button.instance())}) {
    const auto at = ui::item_window_position(button, 1);
    ASSERT_TRUE(at);
    const double ratio = frame.devicePixelRatio();
    const QColor face = frame.pixelColor(static_cast<int>((at->first + 3) * ratio),
                                         static_cast<int>((at->second + 21) * ratio));
    EXPECT_NEAR(face.red(), 0x21, 2);
    EXPECT_NEAR(face.green(), 0x1E, 2);
    EXPECT_NEAR(face.blue(), 0x2D, 2);
  }
  ASSERT_TRUE(testing::run_until(
      client,
      [&] {
        return !window.busy().get_untracked() && !window.channel_id().get_untracked().empty();
      },
      [] {}));
  EXPECT_EQ(title(), "Первое слово за тобой");
  ASSERT_TRUE(state()->invite_button.instance());
  EXPECT_EQ(state()->invite_button.instance()->button.accessible_label.get_untracked(),
            "Пригласить друга");

  server_.stop();
  ASSERT_TRUE(testing::run_until(
      client, [&] { return !window.online().get_untracked(); }, [] {}));
  EXPECT_EQ(title(), "Устроимся поудобнее?");
  EXPECT_EQ(state()->icon.icon_name.get_untracked(), "spark");
  EXPECT_TRUE(state()->setup_button.instance());
  EXPECT_FALSE(state()->invite_button.instance());

  server_.start();
  ASSERT_TRUE(testing::run_until(
      client, [&] { return window.online().get_untracked(); }, [] {}));
  EXPECT_EQ(title(), "Первое слово за тобой");
  EXPECT_TRUE(state()->invite_button.instance());
}

}  // namespace
}  // namespace qm::client
