/*
 * End-to-end tests of the workspace's rail, header, banner and composer, with real clients against
 * a development server, all on the fixture's runtime and UI dispatcher. Helpers read nodes through
 * their accessible labels and wait on the main window's properties. Each test logs in, then
 * creates channels or sends input through the platform's input dispatcher. It then waits until the
 * window shows what the server answered.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "client/src/startup/app.h"
#include "client/ui/workspace/workspace_screen.h"
#include "end_to_end_fixture.h"
#include "ui/input/input_dispatcher.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

using testing::EndToEndClient;
using testing::run_until;

constexpr std::string_view kLoggedInStatus =
    "Подключение защищено. Можно создавать каналы и приглашать друзей.";
// Accessible node numbers in the workspace, read through label().
constexpr std::uint32_t kRailBadgeLabel = 35;
constexpr std::uint32_t kHeaderConnectionLine = 131;

// The rail, the header, the banner and the composer of whole clients against the reference
// server.
class WorkspaceBarsEndToEndTest : public ::testing::Test {
 protected:
  static WorkspaceScreen& workspace(EndToEndClient& client) { return *client.window().workspace(); }

  static std::string label(EndToEndClient& client, std::uint32_t node) {
    return workspace(client).item_a11y_text(node, ui::A11yTextKind::Label).value_or("<none>");
  }

  static std::string banner_text(EndToEndClient& client) {
    const auto banner = workspace(client).banner.instance();
    // <no banner> means the banner is not shown at all.
    return banner ? banner->text.text.get() : "<no banner>";
  }

  static bool wait(EndToEndClient& client, const std::function<bool()>& done) {
    // Waits with no check on each turn. The banner test passes its own check to run_until instead.
    return run_until(client, done, [] {});
  }

  static bool log_in(EndToEndClient& client) {
    // Logged in means the connection's online flag is set.
    return wait(client, [&] { return client.window().connection().online.get_untracked(); });
  }

  static bool create_channel(EndToEndClient& client, const std::string& name) {
    // Done when the current channel's name equals the new name.
    client.window().channel().create_channel.call(name);
    return wait(client,
                [&] { return client.window().channel().channel_name.get_untracked() == name; });
  }

  network::testing::DevServer server_;
  runtime::Runtime runtime_ = *runtime::Runtime::create();
  runtime::UiDispatcher dispatcher_;
};

TEST_F(WorkspaceBarsEndToEndTest, TheBannerWelcomesThenTellsOfTheLoginUntilClosed) {
  EndToEndClient client(runtime_, dispatcher_, server_.origin(), "Алиса");
  // As the program opens its window; the worker's news waits for the event loop.
  client.window().dialogs().dialog_status.set(std::string(kWelcomeStatus));
  client.render();
  EXPECT_EQ(label(client, kRailBadgeLabel), "ОФЛАЙН");
  EXPECT_EQ(banner_text(client), kWelcomeStatus);

  ASSERT_TRUE(log_in(client));
  ASSERT_TRUE(wait(client, [&] { return banner_text(client) == kLoggedInStatus; }));
  EXPECT_EQ(label(client, kRailBadgeLabel), "СЕТЬ");
  // It stands while the client goes on talking to the server.
  int turns = 0;
  // The predicate counts turns, so the loop ends on the 21st check. The banner text is compared on
  // each turn until then.
  EXPECT_TRUE(run_until(
      client, [&] { return ++turns > 20; },
      [&] { EXPECT_EQ(banner_text(client), kLoggedInStatus); }));

  ui::InputDispatcher& input = client.platform().input();
  // A click at this point must clear the dialog status and remove the banner.
  input.pointer_pressed(1024, 99, ui::PointerButton::Left);
  input.pointer_released(1024, 99, ui::PointerButton::Left);
  client.render();
  EXPECT_EQ(client.window().dialogs().dialog_status.get(), "");
  EXPECT_EQ(workspace(client).banner.instance(), nullptr);
}

TEST_F(WorkspaceBarsEndToEndTest, OnlyTheOwnerOfTheSelectedChannelGetsItsSettingsButton) {
  EndToEndClient owner(runtime_, dispatcher_, server_.origin(), "Алиса");
  ASSERT_TRUE(log_in(owner));
  ASSERT_TRUE(create_channel(owner, "общий"));
  ASSERT_TRUE(create_channel(owner, "второй"));
  MainWindow& window = owner.window();
  std::string first_id;
  const RowModel<ChannelEntry>& channels = window.channel().channels.get_untracked();
  // Looks up the channel's id by its name. It stays empty if the row model is null or has no such
  // row.
  for (std::size_t i = 0; channels && i < channels->row_count(); ++i) {
    if (channels->row_data(i)->name == "общий") first_id = channels->row_data(i)->id;
  }
  ASSERT_FALSE(first_id.empty());
  window.channel().select_channel.call(first_id);
  ASSERT_TRUE(
      wait(owner, [&] { return window.channel().channel_name.get_untracked() == "общий"; }));
  ASSERT_TRUE(
      wait(owner, [&] { return workspace(owner).header.settings_button.instance() != nullptr; }));
  EXPECT_EQ(workspace(owner).header.title.text.get(), "общий");
  EXPECT_EQ(workspace(owner).header.badge_icon.icon_name.get(), "hash");

  // The member who redeems this link lands in the same channel. Because the member does not own
  // it, they get no settings button.
  window.dialogs().create_invite.call(1);
  ASSERT_TRUE(wait(owner, [&] { return !window.dialogs().invite_link.get_untracked().empty(); }));
  EndToEndClient member(runtime_, dispatcher_, server_.origin(), "Борис");
  ASSERT_TRUE(log_in(member));
  member.window().dialogs().redeem_invite_link.call(window.dialogs().invite_link.get_untracked());
  ASSERT_TRUE(wait(
      member, [&] { return member.window().channel().channel_name.get_untracked() == "общий"; }));
  EXPECT_EQ(workspace(member).header.title.text.get(), "общий");
  EXPECT_EQ(workspace(member).header.badge_icon.icon_name.get(), "hash");
  EXPECT_EQ(workspace(member).header.settings_button.instance(), nullptr);
}

TEST_F(WorkspaceBarsEndToEndTest, AMessageSentWithEnterIsStoredAsTypedAndEmptiesTheComposer) {
  EndToEndClient client(runtime_, dispatcher_, server_.origin(), "Алиса");
  ASSERT_TRUE(log_in(client));
  ASSERT_TRUE(create_channel(client, "общий"));
  WorkspaceScreen& w = workspace(client);
  ASSERT_TRUE(wait(client, [&] { return w.composer_enabled.get_untracked(); }));
  w.composer.focus(w);
  client.render();
  ASSERT_TRUE(w.composer.has_focus());
  // Spaces at both ends, markup and an emoji: all of it is the message.
  const std::string typed = "  Привет, <b>мир</b> 🔥 ";
  ui::InputDispatcher& input = client.platform().input();
  // Sends one key event per UTF-8 code point. next_code_point returns the byte offset after the
  // one at at, so each two-byte Cyrillic letter and the four-byte emoji each go as a single key.
  for (std::size_t at = 0; at < typed.size();) {
    const std::size_t next = ui::next_code_point(typed, at);
    (void)input.key_pressed(ui::KeyEvent{typed.substr(at, next - at), {}});
    at = next;
  }
  client.render();
  ASSERT_EQ(client.window().channel().composer_text.get(), typed);
  (void)input.key_pressed(ui::KeyEvent{"\n", {}});

  // The Enter key above sends the message. It must be stored once, with its spaces and markup
  // intact, and the composer must be emptied.
  MainWindow& window = client.window();
  const auto stored = [&] {
    const RowModel<MessageEntry>& messages = window.channel().messages.get_untracked();
    return messages && messages->row_count() == 1 && messages->row_data(0)->text == typed;
  };
  EXPECT_TRUE(wait(client, stored));
  EXPECT_TRUE(wait(client, [&] { return window.channel().composer_text.get_untracked().empty(); }));
  EXPECT_EQ(w.composer.input.text.get(), "");
  EXPECT_EQ(window.channel().messages.get()->row_count(), 1U) << "sent once";
}

TEST_F(WorkspaceBarsEndToEndTest, AStoppedServerTakesTheWorkspaceOffline) {
  EndToEndClient client(runtime_, dispatcher_, server_.origin(), "Алиса");
  ASSERT_TRUE(log_in(client));
  ASSERT_TRUE(create_channel(client, "общий"));
  WorkspaceScreen& w = workspace(client);
  ASSERT_TRUE(wait(client, [&] { return w.composer_enabled.get_untracked(); }));
  EXPECT_TRUE(w.header.invite_enabled.get());

  // Stopping the server drops the connection. The offline colour must reach both the rail dot and
  // the header subtitle, and the header's connection line must match connection_status. Invites
  // and the composer become disabled.
  server_.stop();
  ASSERT_TRUE(wait(client, [&] { return !client.window().connection().online.get_untracked(); }));
  client.render();
  const ui::Brush offline(ui::Color::from_rgb(0xFF8A99));
  EXPECT_EQ(w.rail.badge_dot.background.get(), offline);
  EXPECT_EQ(label(client, kRailBadgeLabel), "ОФЛАЙН");
  EXPECT_EQ(label(client, kHeaderConnectionLine),
            client.window().connection().connection_status.get());
  EXPECT_EQ(w.header.subtitle.color.get(), offline);
  EXPECT_FALSE(w.header.invite_enabled.get());
  EXPECT_FALSE(w.composer_enabled.get());
  EXPECT_FALSE(w.composer.input.enabled.get());
}

}  // namespace
}  // namespace qm::client
