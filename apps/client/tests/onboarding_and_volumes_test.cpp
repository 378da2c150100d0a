/*
 * Drives the onboarding sequence and the volume saver against a test window whose timers move only
 * when the test advances them. Both fixtures build on TimedEngines, which owns the manual timers,
 * the window, a temporary folder and a shared profile pointed at profile.json inside that folder.
 * Each engine is built from that profile and a timer from the manual factory, then installed on
 * the window. From then on the tests act only through window callbacks, and read back window
 * properties, the published watch and the file on disk. Time passes only through timers_.advance,
 * so every expectation about saving or progress is tied to an exact elapsed amount.
 */
#include <gtest/gtest.h>

#include "client/src/profile/onboarding.h"
#include "client/src/voice/volume_saves.h"
#include "client/ui/testing/test_window.h"
#include "manual_timers.h"
#include "platform/testing/temp_folder.h"

namespace qm::client {
namespace {

using namespace std::chrono_literals;

// Members are built in declaration order, so the window exists before the folder and the profile.
// The constructor body fills in the profile only after all of them are built.
class TimedEngines : public ::testing::Test {
 protected:
  TimedEngines() {
    profile_->profile = default_profile();
    // The file lies in the per-test folder and is not written here; the first save creates it,
    // which is why tests can check that it does not exist yet.
    profile_->path = folder_ / "profile.json";
  }

  // First, so the timers the window's handlers keep go before it.
  testing::ManualTimers timers_;
  ui::EventStepQueue steps_;
  std::shared_ptr<MainWindow> window_ = testing::make_test_window(steps_);
  platform::testing::TempFolder folder_;
  std::shared_ptr<SharedProfile> profile_ = std::make_shared<SharedProfile>();
};

class OnboardingTest : public TimedEngines {
 protected:
  OnboardingTest() {
    // Onboarding is marked active before the engine is installed, so the engine starts on a window
    // already showing the sequence.
    window_->onboarding_state().onboarding_active.set(true);
    onboarding_->install(*window_);
  }

  // signal_ must be declared before slot_, whose initialiser moves the sender out of it; the
  // receiver stays behind in signal_.
  runtime::Oneshot<std::string> signal_ = runtime::make_oneshot<std::string>();
  StartSignalSlot slot_ = std::make_shared<std::optional<runtime::OneshotSender<std::string>>>(
      std::move(signal_.sender));
  // Gets a repeating timer, which drives the progress ticks.
  std::shared_ptr<Onboarding> onboarding_ =
      std::make_shared<Onboarding>(profile_, slot_, timers_.factory()(TimerKind::repeating));
};

TEST_F(OnboardingTest, NameThenThirtyTwoTicksThenTheWorkerMayConnect) {
  // A name with a line break is refused with a status message, and nothing advances.
  window_->onboarding_state().save_profile_name.call("Mira\n");
  EXPECT_EQ(window_->onboarding_state().onboarding_status.get(),
            "Введи имя: от 1 до 32 символов, без переносов строк.");

  // Surrounding spaces do not make it fail: the step moves to 1 and the profile is written, still
  // marked not completed.
  window_->onboarding_state().save_profile_name.call("  Mira ");
  EXPECT_EQ(window_->onboarding_state().onboarding_step.get(), 1);
  EXPECT_EQ(load_profile(profile_->path)->onboarding_completed, false);

  // One 90 ms tick gives 1/32 = 0.03125 of the progress and fills the identity preview.
  timers_.advance(90ms);
  EXPECT_EQ(window_->onboarding_state().identity_preview.get(),
            "9E3779B9  85EBCA6B  C2B2AE35\n27D4EB2F  165667B1  D3A2646C");
  EXPECT_FLOAT_EQ(window_->onboarding_state().onboarding_progress.get(), 0.03125f);

  // While the window is hidden, a further 90 ms leaves the progress unchanged.
  window_->window_hidden().set(true);
  timers_.advance(90ms);
  EXPECT_FLOAT_EQ(window_->onboarding_state().onboarding_progress.get(), 0.03125f)
      << "nothing shown in the tray";
  window_->window_hidden().set(false);

  // 30 × 89 ms = 2670 ms is 30 ms short of thirty more 90 ms ticks, so the sequence is still
  // running.
  timers_.advance(89ms * 30);
  EXPECT_TRUE(window_->onboarding_state().onboarding_active.get());
  // Another 120 ms makes 2790 ms = 31 × 90 ms since the window was shown again, which is 32
  // counted ticks with the hidden 90 ms left out. Progress reaches 1.0, the sequence ends and the
  // profile is saved as completed.
  timers_.advance(30 * 1ms + 90ms);
  EXPECT_FLOAT_EQ(window_->onboarding_state().onboarding_progress.get(), 1.0f);
  EXPECT_FALSE(window_->onboarding_state().onboarding_active.get());
  EXPECT_EQ(load_profile(profile_->path)->onboarding_completed, true);
  // The start signal's sender has been taken out of the slot.
  EXPECT_FALSE(slot_->has_value());
}

TEST_F(OnboardingTest, ReducedMotionSkipsTheSequence) {
  // With reduced motion the name is accepted and onboarding ends at once: the preview keeps its
  // unfilled value and the nickname goes straight to the account.
  window_->settings().reduce_motion.set(true);
  window_->onboarding_state().save_profile_name.call("Mira");
  EXPECT_FALSE(window_->onboarding_state().onboarding_active.get());
  EXPECT_EQ(window_->onboarding_state().identity_preview.get(), "00000000  00000000  00000000");
  EXPECT_EQ(window_->account().nickname.get(), "Mira");
}

class VolumeSavesTest : public TimedEngines {
 protected:
  // Installing hooks the saver to the window's volume callbacks; its single-shot timer delays the
  // writes.
  VolumeSavesTest() { saves_->install(*window_); }

  runtime::Watch<VolumeSettings> published_ = runtime::make_watch(VolumeSettings{});
  // Takes the watch's sender, so published_.receiver sees each value the saver publishes.
  std::shared_ptr<VolumeSaves> saves_ = std::make_shared<VolumeSaves>(
      profile_, std::move(published_.sender), timers_.factory()(TimerKind::single_shot));
};

TEST_F(VolumeSavesTest, ASliderMovedContinuouslyIsSavedOnce300MsAfterItStops) {
  // Each change lands 200 ms after the one before, inside the 300 ms wait, so the wait restarts
  // and no file appears.
  for (float value : {110.f, 120.f, 1500.f}) {
    window_->settings().microphone_volume_changed.call(value);
    timers_.advance(200ms);
    EXPECT_FALSE(std::filesystem::exists(profile_->path));
  }
  // Publishing does not wait: the last value, 1500, is already out, capped to 1000.
  EXPECT_EQ(published_.receiver.read().microphone_volume, 1000);
  // The last change was 200 ms ago; 100 ms more completes the 300 ms, and the profile is written
  // once.
  timers_.advance(100ms);
  EXPECT_EQ(load_profile(profile_->path)->microphone_volume, 1000);
  EXPECT_FALSE(saves_->save_pending());
}

TEST_F(VolumeSavesTest, AVolumeThatCannotBeKeptIsReported) {
  // Fills the profile with 200 distinct ids of the form qm_ plus 64 hex digits; 68 bytes hold the
  // 67 characters and the terminator.
  for (int i = 0; i < 200; ++i) {
    char id[68];
    std::snprintf(id, sizeof id, "qm_%064x", i);
    profile_->profile.user_volumes[id] = 50;
  }
  const std::string newcomer = "qm_" + std::string(64, 'f');
  window_->voice().voice_roster.set(
      make_row_model<VoiceRosterEntry>({{newcomer, "N", 100, false, false}}));
  // The newcomer would be the 201st entry, so the change is refused with a dialog message, the
  // roster row keeps 100 and nothing is queued.
  window_->voice().user_volume_changed.call(newcomer, 30.f);
  EXPECT_EQ(window_->dialogs().dialog_status.get(),
            "Громкость не сохранена: личная громкость уже задана для 200 участников.");
  EXPECT_EQ(window_->voice().voice_roster.get()->row_data(0)->volume, 100);
  EXPECT_FALSE(saves_->save_pending());

  // An id that is already stored can still change.
  const std::string known = profile_->profile.user_volumes.begin()->first;
  window_->voice().voice_roster.set(
      make_row_model<VoiceRosterEntry>({{known, "K", 50, false, false}}));
  // 250 is capped to 200, both in the rebuilt roster row and in what is published.
  window_->voice().user_volume_changed.call(known, 250.f);
  EXPECT_EQ(window_->voice().voice_roster.get()->row_data(0)->volume, 200);
  EXPECT_EQ(published_.receiver.read().user_volumes.at(known), 200);
  // Writes at once, without waiting for the timer.
  saves_->flush_at_exit();
  EXPECT_EQ(load_profile(profile_->path)->user_volumes.at(known), 200);
}

TEST_F(VolumeSavesTest, AVolumeForAnIdThatIsNoAccountIsNotKept) {
  // Roster ids come from the server; one that names a path must never become a profile key.
  const auto roster = make_row_model<VoiceRosterEntry>({{"../x", "X", 100, false, false}});
  window_->voice().voice_roster.set(roster);
  window_->voice().user_volume_changed.call("../x", 40.f);
  timers_.advance(300ms);
  // Compares pointers: the very same row model is still set.
  EXPECT_EQ(window_->voice().voice_roster.get(), roster) << "the roster is not rebuilt";
  EXPECT_FALSE(saves_->save_pending());
  EXPECT_FALSE(std::filesystem::exists(profile_->path));
  EXPECT_TRUE(published_.receiver.read().user_volumes.empty());
}

}  // namespace
}  // namespace qm::client
