/*
 * Drives a whole client, logged into a dev server, through its settings page with real clicks, key
 * presses and wheel scrolls. It checks the account line, a nickname save as a second client sees
 * it, switching servers and then losing one, and exporting an encrypted key backup. The fixture
 * owns the server, runtime, dispatcher and one user client. open() must run before type_into,
 * scroll_to and enabled, since all three read page_. Each asynchronous step is awaited through
 * run_until on a condition, never through a fixed delay.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "client/src/profile/backup_actions.h"
#include "end_to_end_fixture.h"
#include "scripted_dialogs.h"
#include "ui/model/item_walk.h"

namespace qm::client {
namespace {

// Items of the settings page.
// The scroll view: what of the page shows.
constexpr std::uint32_t kVisible = 0;
// Item indexes on the settings page, in the form that click, item_rect and item_a11y_text take
// them.
constexpr std::uint32_t kNicknameInput = 47;
constexpr std::uint32_t kSaveNicknameButton = 50;
constexpr std::uint32_t kServerInput = 58;
constexpr std::uint32_t kConnectButton = 61;
constexpr std::uint32_t kPasswordInput = 122;
constexpr std::uint32_t kSaveKeyButton = 125;

// Expected RGB of the connection status brush: kOnline while connected and kMuted once offline,
// compared by status_colour with zero tolerance.
constexpr std::uint32_t kOnline = 0x74E1BB;
constexpr std::uint32_t kMuted = 0xAAA3BD;

// A logged-in user with the settings page open, against the reference server.
class SettingsEndToEndTest : public ::testing::Test {
 protected:
  // Opens the dialog through the window states and renders a frame before the page instance is
  // read, then keeps the page in page_ for the helpers below.
  SettingsPage& open(testing::EndToEndClient& client) {
    client.window().states().open_settings_dialog();
    client.render();
    page_ = client.workspace().settings_page.instance();
    EXPECT_TRUE(page_);
    return *page_;
  }

  // Replaces the text of a page field the way a user does: focus, select all, type.
  void type_into(testing::EndToEndClient& client, std::uint32_t input, const std::string& text) {
    client.click(*page_, input);
    // Control+A selects the field's existing text, so the typed text replaces it instead of being
    // appended.
    client.key("a", {.control = true});
    client.key(text);
  }

  // Scrolls the page with the wheel until item `node` lies wholly in view.
  void scroll_to(testing::EndToEndClient& client, std::uint32_t node) {
    // The wheel is aimed at the centre of the scroll view, item kVisible, so each step scrolls the
    // page itself.
    const auto [x, y] = testing::item_centre(*page_, kVisible);
    // In view means the node's top is at or below the viewport's top and its bottom at or above
    // the viewport's bottom, in window coordinates where second is y. A missing position counts as
    // out of view.
    const auto inside = [&] {
      const auto at = ui::item_window_position(page_, node);
      const auto viewport = ui::item_window_position(page_, kVisible);
      return at && viewport && at->second >= viewport->second &&
             at->second + page_->item_rect(node).height <=
                 viewport->second + page_->item_rect(kVisible).height;
    };
    // At most 100 wheel steps of 30 units, with a frame rendered after each. The check after the
    // loop reports a node that never came fully into view.
    for (int step = 0; step < 100 && !inside(); ++step) {
      (void)client.platform().input().wheel(x, y, 0, -30);
      client.render();
    }
    EXPECT_TRUE(inside()) << node;
  }

  std::string enabled(std::uint32_t node) const {
    return page_->item_a11y_text(node, ui::A11yTextKind::Enabled).value_or("<none>");
  }

  // Fails early when the brush holds no plain colour, then compares that colour with rgb at zero
  // tolerance.
  static ::testing::AssertionResult status_colour(const SettingsPage& page, std::uint32_t rgb) {
    const ui::Brush brush = page.connection_status.color.get();
    const ui::Color* colour = brush.color();
    if (colour == nullptr) return ::testing::AssertionFailure() << "no plain colour";
    return testing::near_colour(*colour, rgb, 0);
  }

  network::testing::DevServer server_;
  runtime::Runtime runtime_ = *runtime::Runtime::create();
  runtime::UiDispatcher dispatcher_;
  // Declared after server_, runtime_ and dispatcher_, which it takes, so those are built before it
  // and destroyed after it.
  testing::EndToEndClient user_{runtime_, dispatcher_, server_.origin(), "Алиса"};
  std::shared_ptr<SettingsPage> page_;
};

TEST_F(SettingsEndToEndTest, ALoggedInPageShowsTheAccountAndTheLiveConnection) {
  ASSERT_TRUE(testing::wait_online(user_));
  SettingsPage& page = open(user_);
  const std::string id = user_.account_id();
  // The page shows only the first 15 characters of the account id, followed by an ellipsis.
  EXPECT_EQ(page.account_id.text.get(), id.substr(0, 15) + "…");
  EXPECT_TRUE(page.account_id.text.get().starts_with("qm_"));
  EXPECT_EQ(page.connection_status.text.get(), "На связи");
  EXPECT_TRUE(status_colour(page, kOnline));
  EXPECT_EQ(page.connect_text.get(), "Переподключить");
  EXPECT_EQ(page.nickname_field.field.input.text.get(), "Алиса");
  EXPECT_EQ(page.server_field.field.input.text.get(), server_.origin());
}

TEST_F(SettingsEndToEndTest, ASavedNicknameReachesAFriendsMemberList) {
  // A second client joins the user's channel by invite, so the renamed nickname can be checked
  // from the other side.
  testing::EndToEndClient friend_client(runtime_, dispatcher_, server_.origin(), "Борис");
  ASSERT_FALSE(testing::join_by_invite(user_, friend_client, "общий").empty());
  open(user_);
  type_into(user_, kNicknameInput, "Вероника");
  EXPECT_EQ(user_.window().settings().nickname_edit.get(), "Вероника");
  EXPECT_EQ(enabled(kSaveNicknameButton), "true");
  user_.click(*page_, kSaveNicknameButton);
  // Saving sets busy at once and disables the button. run_until then waits for busy to clear,
  // which re-enables it.
  EXPECT_TRUE(user_.window().connection().busy.get());
  EXPECT_EQ(enabled(kSaveNicknameButton), "false") << "until the server answers";
  EXPECT_TRUE(testing::run_until(
      {&user_, &friend_client}, [&] { return !user_.window().connection().busy.get_untracked(); }));
  EXPECT_EQ(enabled(kSaveNicknameButton), "true");
  EXPECT_EQ(user_.window().account().nickname.get(), "Вероника");

  // Scans the friend's member rows for the user's account id. It is true only once that row
  // carries the new name, and false while the row is missing.
  const auto friend_sees_new_name = [&] {
    const RowModel<MemberEntry>& members = friend_client.window().channel().members.get_untracked();
    for (std::size_t row = 0; row < testing::rows_in(members); ++row) {
      const MemberEntry entry = *members->row_data(row);
      if (entry.id == user_.account_id()) return entry.nickname == "Вероника";
    }
    return false;
  };
  EXPECT_TRUE(testing::run_until({&user_, &friend_client}, friend_sees_new_name));
  friend_client.render();
  const std::shared_ptr<MemberRow> row =
      friend_client.workspace().members_column.rows.row_instance(0);
  ASSERT_TRUE(row);
  // Row 0 is checked because the channel owner's row is listed first.
  EXPECT_EQ(row->nickname.text.get(), "Вероника") << "the owner's row comes first";
}

TEST_F(SettingsEndToEndTest, ConnectingToAnotherServerReconnectsAndItsStopGoesOffline) {
  // One channel on the first server, so that an empty list later shows the client is talking to
  // the second server.
  ASSERT_FALSE(testing::create_channel(user_, "на первом").empty());
  MainWindow& window = user_.window();
  ASSERT_EQ(testing::rows_in(window.channel().channels.get()), 1u);

  network::testing::DevServer second;
  SettingsPage& page = open(user_);
  type_into(user_, kServerInput, second.origin());
  user_.click(page, kConnectButton);
  EXPECT_EQ(enabled(kConnectButton), "false") << "busy while the change runs";
  // The second server knows no channel of the first: an empty list shows the new session.
  EXPECT_TRUE(testing::run_until({&user_}, [&] {
    // Done only when all three hold: online, no longer busy, and a channel list with zero rows.
    return window.connection().online.get_untracked() &&
           !window.connection().busy.get_untracked() &&
           testing::rows_in(window.channel().channels.get_untracked()) == 0;
  }));
  EXPECT_EQ(window.connection().server_url.get(), second.origin());
  EXPECT_EQ(page.connect_text.get(), "Переподключить");
  EXPECT_TRUE(status_colour(page, kOnline));

  // Stopping the second server must take the client offline. The button text goes back to
  // connecting, the status colour turns muted and the button is enabled again.
  second.stop();
  EXPECT_TRUE(
      testing::run_until({&user_}, [&] { return !window.connection().online.get_untracked(); }));
  user_.render();
  EXPECT_EQ(page.connect_text.get(), "Подключиться");
  EXPECT_TRUE(status_colour(page, kMuted));
  EXPECT_EQ(enabled(kConnectButton), "true") << "the user can try again";
}

TEST_F(SettingsEndToEndTest, ExportingTheKeyWritesTheBackupAndReportsOnTheStatusLine) {
  ASSERT_TRUE(testing::wait_online(user_));
  platform::testing::TempFolder folder;
  testing::ScriptedDialogs dialogs;
  // The scripted dialog answers the save prompt with a path inside the temporary folder.
  dialogs.chosen = folder.path() / "Quillmoor-account.qmbackup";
  // Built from the runtime handle, the user's updates, the scripted dialogs, a shared flag
  // starting false and a callback that always answers false.
  const BackupContext backup{runtime_.handle(), user_.updates(), dialogs,
                             std::make_shared<std::atomic<bool>>(false), [] { return false; }};
  MainWindow& window = user_.window();
  // With this handler wired by hand, a click on kSaveKeyButton runs start_backup_export with the
  // user's identity.
  window.account().export_account_backup.set_handler(
      [&] { start_backup_export(window, backup, user_.identity()); });

  SettingsPage& page = open(user_);
  EXPECT_EQ(enabled(kSaveKeyButton), "false") << "no password yet";
  // The key section lies further down the page, so it is scrolled into view before its password
  // field is clicked.
  scroll_to(user_, kSaveKeyButton);
  type_into(user_, kPasswordInput, "correct horse battery");
  EXPECT_EQ(window.account().backup_password.get(), "correct horse battery");
  EXPECT_EQ(enabled(kSaveKeyButton), "true");
  user_.click(page, kSaveKeyButton);
  // The password is cleared as soon as the click reads it, before the export completes.
  EXPECT_EQ(window.account().backup_password.get(), "") << "read once, then cleared";
  const std::string saved = "Зашифрованная копия сохранена. Храни её отдельно от пароля.";
  EXPECT_TRUE(testing::run_until({&user_}, [&] {
    return page.backup_status.text.get_untracked() == saved;
  })) << page.backup_status.text.get_untracked();
  // The written backup is expected to be exactly 96 bytes.
  EXPECT_EQ(std::filesystem::file_size(*dialogs.chosen), 96u);
}

}  // namespace
}  // namespace qm::client
