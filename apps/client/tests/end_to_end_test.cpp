/*
 * Runs whole clients against a local development server, with a real network worker and an
 * offscreen window, and checks what a user sees. Each test builds EndToEndClient instances and
 * calls the core's handlers or sends synthetic input. It then calls run_until, which pumps the
 * event loop and renders until a condition holds or its 30-second guard runs out, and only then
 * inspects window properties, built row instances or rendered pixels. Clients are locals, so they
 * shut down their workers before the fixture's server and runtime are destroyed.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <regex>
#include <string>

#include "client/src/profile/profile.h"
#include "client/ui/conversation/message_list.h"
#include "client/ui/workspace/workspace_screen.h"
#include "end_to_end_fixture.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/item_walk.h"

namespace qm::client {
namespace {

// The server is declared first so it exists before any client connects and is destroyed only after
// the runtime that the workers run on.
class EndToEndTest : public ::testing::Test {
 protected:
  network::testing::DevServer server_;
  runtime::Runtime runtime_ = *runtime::Runtime::create();
  runtime::UiDispatcher dispatcher_;
};

TEST_F(EndToEndTest, ACompletedProfileLogsInToOneWorkspaceAndNeverBuildsOnboarding) {
  testing::EndToEndClient client(runtime_, dispatcher_, server_.origin(), "Алиса");
  client.render();
  // A weak pointer lets the test compare the workspace object later without keeping it alive
  // itself.
  const std::weak_ptr<WorkspaceScreen> first = client.window().workspace();
  ASSERT_FALSE(first.expired());
  bool onboarding_built = false;
  // The each-callback runs after every turn, so an onboarding screen built even briefly while
  // logging in would be caught.
  EXPECT_TRUE(testing::run_until(
      client, [&] { return client.window().connection().online.get_untracked(); },
      [&] { onboarding_built = onboarding_built || client.window().onboarding() != nullptr; }));
  EXPECT_FALSE(onboarding_built);
  EXPECT_EQ(client.window().workspace(), first.lock()) << "the one workspace, kept";

  // The workspace is live: its composer follows the server's state, and what it sends comes
  // back from the server.
  MainWindow& window = client.window();
  WorkspaceScreen& workspace = *window.workspace();
  // The composer stays disabled until a channel exists; it turns on only after the server's answer
  // arrives.
  EXPECT_FALSE(workspace.composer_enabled.get()) << "no channel yet";
  window.channel().create_channel.call("общий");
  ASSERT_TRUE(testing::run_until(
      client, [&] { return !window.channel().channel_id.get_untracked().empty(); }, [] {}));
  ASSERT_TRUE(testing::run_until(
      client, [&] { return workspace.composer_enabled.get_untracked(); }, [] {}));
  EXPECT_EQ(workspace.placeholder.text.get(), "Написать в #общий");
  workspace.composer.replace_text("привет");
  client.render();
  // Sending goes through the send button's default accessible action, the same path assistive
  // input would take.
  workspace.perform_item_action(ui::accessible_node_of<&WorkspaceScreen::send_button>(),
                                ui::ActionDefault{});
  const auto sent = [&] {
    const RowModel<MessageEntry>& messages = window.channel().messages.get_untracked();
    return messages && messages->row_count() == 1 && messages->row_data(0)->text == "привет";
  };
  // The message list fills only from what the server sends back, so one row with the text proves
  // the round trip.
  EXPECT_TRUE(testing::run_until(client, sent, [] {}));
  EXPECT_TRUE(testing::run_until(
      client, [&] { return window.channel().composer_text.get_untracked().empty(); }, [] {}))
      << "the core clears the sent text";
}

TEST_F(EndToEndTest, FinishingOnboardingSwapsTheScreensInOneRefreshAndLogsInUnderTheName) {
  testing::EndToEndClient client(runtime_, dispatcher_, server_.origin(), testing::FirstRun{});
  client.render();
  MainWindow& window = client.window();
  // Onboarding is built on the first render for a first-run profile, and no workspace exists yet.
  const std::weak_ptr<OnboardingScreen> onboarding = window.onboarding();
  ASSERT_FALSE(onboarding.expired());
  EXPECT_EQ(window.workspace(), nullptr);

  // The name typed into the focused field and confirmed; under reduced motion the sequence
  // is skipped, so this ends onboarding.
  ui::InputDispatcher& input = client.platform().input();
  // The keys go to the focused name field through the window's input dispatcher, without a render
  // in between.
  for (const char* key : {"M", "i", "r", "a"}) (void)input.key_pressed(ui::KeyEvent{key, {}});
  (void)input.key_pressed(ui::KeyEvent{std::string(ui::key::kReturn), {}});
  // Return ends onboarding synchronously: the flag is cleared and the profile is saved with
  // onboarding_completed set before any further refresh.
  ASSERT_FALSE(window.onboarding_state().onboarding_active.get_untracked());
  EXPECT_EQ(load_profile(client.profile_path())->onboarding_completed, true);

  // The workspace is built and the onboarding screen released within this single render.
  client.render();
  const std::shared_ptr<WorkspaceScreen> workspace = window.workspace();
  EXPECT_NE(workspace, nullptr);
  EXPECT_TRUE(onboarding.expired()) << "released in the refresh that built the workspace";

  // The worker waited for the name: the server now knows the account by it.
  EXPECT_TRUE(testing::run_until(
      client, [&] { return window.connection().online.get_untracked(); }, [] {}));
  window.channel().create_channel.call("общий");
  const auto listed = [&] {
    const RowModel<MemberEntry>& members = window.channel().members.get_untracked();
    // The only member listed is the account itself, under the typed name, which shows the worker
    // started with that nickname.
    return members && members->row_count() == 1 && members->row_data(0)->nickname == "Mira";
  };
  EXPECT_TRUE(testing::run_until(client, listed, [] {}));
  EXPECT_EQ(window.workspace(), workspace) << "the one workspace, kept";
  EXPECT_EQ(window.onboarding(), nullptr);
}

// Two members of one channel: what one writes reaches the other's message list as plain text,
// with the writer's name and the time, and the writer's own row carries the pill.
TEST_F(EndToEndTest, AMessageReachesTheOtherMembersList) {
  testing::EndToEndClient alice(runtime_, dispatcher_, server_.origin(), "Алиса");
  testing::EndToEndClient boris(runtime_, dispatcher_, server_.origin(), "Борис");
  // Passed as the each-callback so every turn refreshes both windows, even though run_until is
  // given only one client.
  const auto both = [&] {
    alice.render();
    boris.render();
  };
  MainWindow& a = alice.window();
  MainWindow& b = boris.window();
  ASSERT_TRUE(testing::run_until(
      alice,
      [&] {
        return a.connection().online.get_untracked() && b.connection().online.get_untracked();
      },
      both));
  a.channel().create_channel.call("общий");
  ASSERT_TRUE(testing::run_until(
      alice, [&] { return !a.channel().channel_id.get_untracked().empty(); }, both));
  a.dialogs().create_invite.call(1);
  ASSERT_TRUE(testing::run_until(
      alice, [&] { return !a.dialogs().invite_link.get_untracked().empty(); }, both));
  // The member redeems the exact link the owner's window shows; the join is done once both report
  // the same channel id.
  b.dialogs().redeem_invite_link.call(a.dialogs().invite_link.get_untracked());
  ASSERT_TRUE(testing::run_until(
      boris,
      [&] {
        return b.channel().channel_id.get_untracked() == a.channel().channel_id.get_untracked();
      },
      both));

  // The row of `window`'s list that shows `text`, once it is built.
  const auto row_with = [](MainWindow& window, const std::string& text) {
    std::shared_ptr<MessageRow> found;
    // Only rows that have been instantiated are visible here, so the lambda returns null until the
    // list builds the matching row.
    if (const auto list = window.workspace()->chat.message_list.instance()) {
      const ui::InstanceRange range = list->rows.instance_range();
      for (std::size_t i = range.first; i < range.end; ++i) {
        const auto r = list->rows.row_instance(i);
        // The loop does not stop at a match, so the last matching row in the instance range wins.
        if (r && r->data.get_untracked().text == text) {
          found = r;
        }
      }
    }
    return found;
  };
  a.channel().send_message.call("привет");
  ASSERT_TRUE(testing::run_until(
      boris, [&] { return row_with(b, "привет") != nullptr; }, both));
  const std::shared_ptr<MessageRow> theirs = row_with(b, "привет");
  EXPECT_EQ(theirs->author.text.get(), "Алиса");
  // The time is checked only for its shape, two-digit hours 00 to 29 and two-digit minutes, not
  // its value.
  EXPECT_TRUE(std::regex_match(theirs->time.text.get(), std::regex("^[0-2][0-9]:[0-5][0-9]$")))
      << theirs->time.text.get();
  // The badge is built only on the writer's own rows; the other member's copy of the message has
  // none.
  EXPECT_FALSE(theirs->badge.instance());
  ASSERT_TRUE(testing::run_until(
      alice, [&] { return row_with(a, "привет") != nullptr; }, both));
  const std::shared_ptr<MessageRow> own = row_with(a, "привет");
  EXPECT_TRUE(own->badge.instance());
  EXPECT_EQ(own->avatar.square.background.get(), ui::Brush(ui::Color::from_rgb(0x7956BD)));

  // The markup must come back as literal text in both the label and its accessible text, never
  // interpreted.
  const std::string markup = "<b>жирный</b> <img src=x>";
  a.channel().send_message.call(markup);
  ASSERT_TRUE(testing::run_until(
      boris, [&] { return row_with(b, markup) != nullptr; }, both));
  const std::shared_ptr<MessageRow> plain = row_with(b, markup);
  EXPECT_EQ(plain->text.text.get(), markup);
  EXPECT_EQ(plain->item_a11y_text(ui::node_of<&MessageRow::text>(), ui::A11yTextKind::Label),
            markup);
}

TEST_F(EndToEndTest, TheEmptyStateFollowsTheAccountTheChannelAndTheServer) {
  testing::EndToEndClient client(runtime_, dispatcher_, server_.origin(), "Борис");
  MainWindow& window = client.window();
  ASSERT_TRUE(testing::run_until(
      client, [&] { return window.connection().online.get_untracked(); }, [] {}));
  // Both helpers dereference the empty state, so the ASSERT below must pass first.
  const auto state = [&] { return window.workspace()->chat.empty_state.instance(); };
  const auto title = [&] { return state()->title.text.get_untracked(); };
  ASSERT_TRUE(state());
  EXPECT_EQ(title(), "Всё начинается с канала");
  ASSERT_TRUE(state()->create_channel_button.instance());
  ASSERT_TRUE(state()->have_link_button.instance());

  // As the create-channel dialog would raise it: both buttons dim while the server works.
  window.channel().create_channel.call("Кухня");
  // busy is set synchronously by the handler, before any server answer, so the frame rendered next
  // shows the dimmed buttons.
  EXPECT_TRUE(window.connection().busy.get_untracked());
  client.render();
  const QImage frame = client.platform().snapshot();
  for (const std::shared_ptr<ui::Component>& button :
       {std::shared_ptr<ui::Component>(state()->create_channel_button.instance()),
        std::shared_ptr<ui::Component>(state()->have_link_button.instance())}) {
    // The probe point sits 3 to the right of and 21 below the item's window position, converted to
    // device pixels; each colour channel may differ by up to 2.
    const auto at = ui::item_window_position(button, 1);
    ASSERT_TRUE(at);
    const double ratio = frame.devicePixelRatio();
    const QColor face = frame.pixelColor(static_cast<int>((at->first + 3) * ratio),
                                         static_cast<int>((at->second + 21) * ratio));
    EXPECT_NEAR(face.red(), 0x21, 2);
    EXPECT_NEAR(face.green(), 0x1E, 2);
    EXPECT_NEAR(face.blue(), 0x2D, 2);
  }
  // Waiting for busy to clear and the channel id to appear ensures the empty state has switched to
  // the channel's version.
  ASSERT_TRUE(testing::run_until(
      client,
      [&] {
        return !window.connection().busy.get_untracked() &&
               !window.channel().channel_id.get_untracked().empty();
      },
      [] {}));
  EXPECT_EQ(title(), "Первое слово за тобой");
  ASSERT_TRUE(state()->invite_button.instance());
  EXPECT_EQ(state()->invite_button.instance()->button.accessible_label.get_untracked(),
            "Пригласить друга");

  // Stopping the server makes the client go offline, and the empty state switches to its setup
  // variant without the invite button.
  server_.stop();
  ASSERT_TRUE(testing::run_until(
      client, [&] { return !window.connection().online.get_untracked(); }, [] {}));
  EXPECT_EQ(title(), "Устроимся поудобнее?");
  EXPECT_EQ(state()->icon.icon_name.get_untracked(), "spark");
  EXPECT_TRUE(state()->setup_button.instance());
  EXPECT_FALSE(state()->invite_button.instance());

  // After a restart the client reconnects by itself and the channel variant returns.
  server_.start();
  ASSERT_TRUE(testing::run_until(
      client, [&] { return window.connection().online.get_untracked(); }, [] {}));
  EXPECT_EQ(title(), "Первое слово за тобой");
  EXPECT_TRUE(state()->invite_button.instance());
}

}  // namespace
}  // namespace qm::client
