/*
 * Tests MainWindow's trackers, which act only when the test drains the step queue as the event
 * loop would, together with the dark palette, the manage-right binding, the dialog openers and the
 * thread-bound handle. The fixture counts or records each callback the core would handle, so every
 * test checks how many calls a change caused and with what values.
 */
#include "client/ui/window/main_window.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "client/ui/testing/test_window.h"

namespace qm::client {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  // Handlers are set before any test body runs, so every counter starts from zero.
  MainWindowTest() {
    window_->settings().cancel_microphone_test.set_handler([this] { ++cancels_; });
    window_->voice().user_volume_changed.set_handler(
        [this](std::string id, float value) { volume_reports_.emplace_back(id, value); });
    window_->settings().microphone_volume_changed.set_handler(
        [this](float value) { microphone_reports_.push_back(value); });
    window_->settings().refresh_devices.set_handler([this] { ++refreshes_; });
  }

  // What the event loop does after each event it handled.
  void finish_event_step() {
    // Drains until nothing ran, because a tracker can write a property that queues another, e.g. a
    // channel change closing a dialog then runs the dialog tracker.
    while (steps_.run_pending()) {
    }
  }

  ui::EventStepQueue steps_;
  // Declared after `steps_`, so the queue exists when the window is made with it.
  std::shared_ptr<MainWindow> window_ = testing::make_test_window(steps_);
  int cancels_ = 0;
  int refreshes_ = 0;
  std::vector<std::pair<std::string, float>> volume_reports_;
  std::vector<float> microphone_reports_;
};

TEST_F(MainWindowTest, AnotherChannelClosesTheDialogsThatActOnTheChannelShown) {
  int callbacks = 0;
  window_->channel().delete_channel.set_handler([&] { ++callbacks; });
  window_->dialogs().revoke_all_invites.set_handler([&] { ++callbacks; });
  window_->channel().remove_member.set_handler([&](std::string) { ++callbacks; });
  std::string shown = "a";
  window_->channel().channel_id.set(shown);
  finish_event_step();
  for (int dialog = 1; dialog <= 9; ++dialog) {
    window_->dialogs().active_dialog.set(Dialog{dialog});
    finish_event_step();
    // The same id again is no change, so the tracker does not run and the dialog stays.
    window_->channel().channel_id.set(shown);
    finish_event_step();
    EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog{dialog}) << "the same channel again";

    shown = "c" + std::to_string(dialog);
    window_->channel().channel_id.set(shown);
    // The setter only queues the tracker; the dialog is still open until the step is drained.
    EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog{dialog}) << "not inside the setter";
    finish_event_step();
    // Of dialogs 1 to 9, the test expects exactly 5 through 8 to close.
    const bool closes = dialog >= 5 && dialog <= 8;
    EXPECT_EQ(window_->dialogs().active_dialog.get(), closes ? Dialog::none : Dialog{dialog})
        << dialog;
  }
  // Closing happens by setting none, never by raising the actions those dialogs offer.
  EXPECT_EQ(callbacks, 0);
}

TEST_F(MainWindowTest, LeavingTheSettingsClearsThePasswordAndStopsTheMicrophoneTest) {
  window_->dialogs().active_dialog.set(Dialog::settings);
  finish_event_step();
  EXPECT_TRUE(window_->ui_state().modal_open.get());
  EXPECT_EQ(cancels_, 0);

  window_->account().backup_password.set("secret password");
  // Setting settings again is no change, so the password survives and no cancel is raised.
  window_->dialogs().active_dialog.set(Dialog::settings);
  finish_event_step();
  EXPECT_EQ(cancels_, 0);
  EXPECT_EQ(window_->account().backup_password.get(), "secret password");

  window_->dialogs().active_dialog.set(Dialog::none);
  EXPECT_EQ(cancels_, 0) << "trackers run after the event step, not inside the setter";
  finish_event_step();
  EXPECT_EQ(cancels_, 1);
  EXPECT_EQ(window_->account().backup_password.get(), "");
  EXPECT_FALSE(window_->ui_state().modal_open.get());

  // A move from none to invite is still a change to a non-settings dialog, so a second cancel is
  // raised.
  window_->dialogs().active_dialog.set(Dialog::invite);
  finish_event_step();
  EXPECT_EQ(cancels_, 2);
}

TEST_F(MainWindowTest, ReportsUserVolumesOnlyWhileTheVolumeDialogIsOpen) {
  // 50 is recorded as the last value seen, but no dialog is open, so nothing is reported.
  window_->dialogs().user_volume_value.set(50);
  finish_event_step();
  EXPECT_TRUE(volume_reports_.empty());

  const std::string id = "qm_" + std::string(64, 'a');
  // The opener sets the value to 80, which differs from 50, so exactly one report follows.
  window_->states().open_user_volume_dialog(id, "Ann", 80);
  finish_event_step();
  ASSERT_EQ(volume_reports_.size(), 1u) << "the opening value differs from the last one seen";
  EXPECT_EQ(volume_reports_[0], std::make_pair(id, 80.0f));

  window_->dialogs().user_volume_value.set(120);
  finish_event_step();
  ASSERT_EQ(volume_reports_.size(), 2u);
  EXPECT_EQ(volume_reports_[1].second, 120.0f);
}

TEST_F(MainWindowTest, MicrophoneSliderTakesEffectWithoutAnApplyButton) {
  window_->settings().microphone_volume.set(250);
  // Two writes in one step give one report with the last value, 300.
  window_->settings().microphone_volume.set(300);
  finish_event_step();
  EXPECT_EQ(microphone_reports_, std::vector<float>{300});
}

TEST_F(MainWindowTest, MotionStopsWhileReducedOrHiddenInTheTray) {
  UiState& state = window_->ui_state();
  EXPECT_EQ(state.animation_duration.get(), std::chrono::milliseconds(160));
  window_->window_hidden().set(true);
  finish_event_step();
  EXPECT_TRUE(state.motion_off.get());
  EXPECT_EQ(state.animation_duration.get(), std::chrono::milliseconds(0));
  // Both flags change in one step: reduce on and hidden off still leave motion off.
  window_->settings().reduce_motion.set(true);
  window_->window_hidden().set(false);
  finish_event_step();
  EXPECT_TRUE(state.motion_off.get());
  window_->settings().reduce_motion.set(false);
  finish_event_step();
  EXPECT_FALSE(state.motion_off.get());
  EXPECT_EQ(state.animation_duration.get(), std::chrono::milliseconds(160));
}

TEST_F(MainWindowTest, StandardWidgetsStayDark) {
  EXPECT_TRUE(window_->context().palette.dark.get());
  // The scheme forced dark in `create` keeps `dark` true whatever the desktop reports.
  window_->context().palette.window_dark.set(false);  // a light desktop
  EXPECT_TRUE(window_->context().palette.dark.get());
}

TEST_F(MainWindowTest, ManageRightFollowsAdminAndOwnerUntilWritten) {
  EXPECT_FALSE(window_->channel().can_manage_channel.get());
  window_->channel().owns_channel.set(true);
  EXPECT_TRUE(window_->channel().can_manage_channel.get());
  window_->channel().owns_channel.set(false);
  window_->channel().is_admin.set(true);
  EXPECT_TRUE(window_->channel().can_manage_channel.get());
  // A direct write replaces the binding, so later owner changes no longer reach the right.
  window_->channel().can_manage_channel.set(false);
  window_->channel().owns_channel.set(true);
  EXPECT_FALSE(window_->channel().can_manage_channel.get());
}

TEST_F(MainWindowTest, SettingTheSameModelNotifiesNobody) {
  auto roster = make_row_model<VoiceRosterEntry>({{"qm_x", "Ann", 100, false, false}});
  window_->voice().voice_roster.set(roster);
  int evaluations = 0;
  ui::Property<std::size_t> rows;
  rows.set_binding([&] {
    ++evaluations;
    return window_->voice().voice_roster.get()->row_count();
  });
  EXPECT_EQ(rows.get(), 1u);
  // The same pointer counts as no change, so the binding is not evaluated again and evaluations
  // stays 1.
  window_->voice().voice_roster.set(roster);
  EXPECT_EQ(rows.get(), 1u);
  EXPECT_EQ(evaluations, 1);
  window_->voice().voice_roster.set(make_row_model<VoiceRosterEntry>({}));
  EXPECT_EQ(rows.get(), 0u);
}

TEST_F(MainWindowTest, DialogsOpenWithFreshFields) {
  window_->account().nickname.set("Mira");
  window_->settings().nickname_edit.set("unsaved edit");
  window_->dialogs().dialog_status.set("old status");
  // The opener overwrites unsaved edits and the old status, and asks for the device list once.
  window_->states().open_settings_dialog();
  EXPECT_EQ(window_->settings().nickname_edit.get(), "Mira");
  EXPECT_EQ(window_->settings().server_edit.get(), "http://127.0.0.1:8080");
  EXPECT_EQ(window_->dialogs().dialog_status.get(), "");
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::settings);
  EXPECT_EQ(refreshes_, 1);

  window_->dialogs().invite_link.set("quillmoor://invite/x");
  window_->dialogs().invite_uses.set(25);
  window_->states().open_invite_dialog();
  EXPECT_EQ(window_->dialogs().invite_link.get(), "");
  EXPECT_EQ(window_->dialogs().invite_uses.get(), 1);
  EXPECT_EQ(window_->dialogs().active_dialog.get(), Dialog::invite);

  EXPECT_EQ(window_->settings().input_devices.get()->row_data(0), "По умолчанию");
  // A callback with no handler answers a default-constructed string.
  EXPECT_EQ(window_->dialogs().paste_invite_link.call(), "") << "no handler answers empty";
}

TEST_F(MainWindowTest, HandlesUpgradeOnlyOnTheWindowsThreadAndWhileItLives) {
  WindowHandle handle = window_->as_weak();
  EXPECT_EQ(handle.upgrade(), window_);
  std::shared_ptr<MainWindow> from_other_thread;
  // A handle copied to another thread still answers empty there.
  std::thread([&] { from_other_thread = handle.upgrade(); }).join();
  EXPECT_EQ(from_other_thread, nullptr);
  // Once the test's pointer is released the handle answers empty even on the window's thread.
  window_.reset();
  EXPECT_EQ(handle.upgrade(), nullptr);
}

}  // namespace
}  // namespace qm::client
