/*
 * Tests WindowUpdates, which wraps the dispatcher's poster and a weak handle to the main window.
 * Each call posts work that runs only when the Qt event loop processes events, and that work
 * changes the window only if the window still exists. Each test calls a method, runs the posted
 * events once with run_posted(), and reads the window's properties.
 */
#include "client/src/window/window_updates.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>

#include "window_on_event_loop.h"

namespace qm::client {
namespace {

class WindowUpdatesTest : public ::testing::Test {
 protected:
  void run_posted() { QCoreApplication::processEvents(); }

  testing::WindowOnEventLoop loop_;
  runtime::UiDispatcher& dispatcher_ = loop_.dispatcher;
  std::shared_ptr<MainWindow>& window_ = loop_.window;
  // Declared after the references into loop_, which is built first, so the poster and the window
  // exist when this is constructed.
  WindowUpdates updates_{dispatcher_.poster(), window_->as_weak()};
};

TEST_F(WindowUpdatesTest, RunOnTheUiThreadInPostingOrder) {
  window_->connection().busy.set(true);
  // The thread owns a copy of updates_. After join nothing has run yet, and afterwards the status
  // shows the second text, so the posts ran in posting order.
  std::thread worker([updates = updates_]() mutable {
    updates.post_status("первый");
    updates.post_status("второй");
  });
  worker.join();
  EXPECT_EQ(window_->dialogs().dialog_status.get(), "");
  run_posted();
  EXPECT_EQ(window_->dialogs().dialog_status.get(), "второй");
  // Posting a status also clears busy, which was set above.
  EXPECT_FALSE(window_->connection().busy.get());
}

TEST_F(WindowUpdatesTest, DoNothingOnceTheWindowIsGone) {
  auto payload = std::make_shared<int>(0);
  // Once the window is gone the closure must be dropped without running. A use count of 1 shows it
  // was destroyed, not just skipped.
  updates_.post([payload](MainWindow&) { ++*payload; });
  window_.reset();
  run_posted();
  EXPECT_EQ(*payload, 0);
  EXPECT_EQ(payload.use_count(), 1);
}

TEST_F(WindowUpdatesTest, ClearTheComposerOnlyWhenItStillHoldsTheSentText) {
  window_->channel().composer_text.set("привет и ещё");
  // A prefix of the composer text does not count. Only the full sent text clears the composer.
  updates_.clear_sent_message("привет");
  run_posted();
  EXPECT_EQ(window_->channel().composer_text.get(), "привет и ещё");
  updates_.clear_sent_message("привет и ещё");
  run_posted();
  EXPECT_EQ(window_->channel().composer_text.get(), "");
}

TEST_F(WindowUpdatesTest, FinishARedeemDependingOnTheReloadAndTheOpenDialog) {
  window_->dialogs().join_link.set("quillmoor://invite/x");
  window_->dialogs().joining.set(true);
  window_->dialogs().active_dialog.set(Dialog::join_link);
  // false ends joining but keeps the dialog and its link. true empties the link and closes the
  // join dialog, but leaves any other open dialog.
  updates_.finish_redeem(false);
  run_posted();
  EXPECT_FALSE(window_->dialogs().joining.get());
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::join_link);
  EXPECT_EQ(window_->dialogs().join_link.get(), "quillmoor://invite/x");

  updates_.finish_redeem(true);
  run_posted();
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::none);
  EXPECT_EQ(window_->dialogs().join_link.get(), "");

  window_->dialogs().join_link.set("x");
  window_->dialogs().active_dialog.set(Dialog::settings);
  updates_.finish_redeem(true);
  run_posted();
  EXPECT_EQ(window_->dialogs().join_link.get(), "");
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::settings);
}

TEST_F(WindowUpdatesTest, LimitTheMicrophoneLevelAndSkipItWhileHidden) {
  // Levels are limited to 0..1, so 1.7 becomes 1.0 and -0.2 becomes 0.0. While the window is
  // hidden the update is dropped, so 0.5 leaves the level at 0.0.
  updates_.show_microphone_level(1.7f);
  run_posted();
  EXPECT_EQ(window_->voice().voice_level.get(), 1.0f);
  updates_.show_microphone_level(-0.2f);
  run_posted();
  EXPECT_EQ(window_->voice().voice_level.get(), 0.0f);
  window_->window_hidden().set(true);
  updates_.show_microphone_level(0.5f);
  run_posted();
  EXPECT_EQ(window_->voice().voice_level.get(), 0.0f);
}

TEST_F(WindowUpdatesTest, ShowTheVoiceRetryOrThatVoiceIsOff) {
  // A delay of 4 keeps connecting on and shows the countdown. nullopt ends connecting and reports
  // that voice is off.
  updates_.show_voice_retry(4);
  run_posted();
  EXPECT_TRUE(window_->voice().voice_connecting.get());
  EXPECT_EQ(window_->voice().voice_status.get(), "Повторим подключение через 4 с · можно отменить");
  updates_.show_voice_retry(std::nullopt);
  run_posted();
  EXPECT_FALSE(window_->voice().voice_connecting.get());
  EXPECT_EQ(window_->voice().voice_status.get(), "Голос отключён · можно подключиться снова");
}

TEST_F(WindowUpdatesTest, RefreshRosterVolumesKeepsMixedInParticipants) {
  window_->voice().voice_roster.set(make_row_model<VoiceRosterEntry>({
      {"qm_a", "A", VoiceRosterEntry::kNoOwnStream, false, false},
      {"qm_b", "B", 40, false, true},
      {"qm_c", "C", 70, true, false},
  }));
  // A row with kNoOwnStream keeps it, even when its id is listed. A listed id takes its new volume
  // and keeps its mute. An id missing from the map falls back to 100.
  updates_.refresh_roster_volumes({{"qm_a", 10}, {"qm_b", 150}});
  run_posted();
  const auto& rows = window_->voice().voice_roster.get();
  EXPECT_EQ(rows->row_data(0)->volume, VoiceRosterEntry::kNoOwnStream);
  EXPECT_EQ(rows->row_data(1)->volume, 150);
  EXPECT_TRUE(rows->row_data(1)->muted);
  EXPECT_EQ(rows->row_data(2)->volume, 100);
}

}  // namespace
}  // namespace qm::client
