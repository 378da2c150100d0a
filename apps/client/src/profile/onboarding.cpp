/*
 * Drives the first-run onboarding on the UI thread. save_profile_name acts only at step 0. It
 * saves the trimmed nickname with onboarding still incomplete, moves to step 1 and starts a 90 ms
 * timer whose ticks update the progress and digits; the last tick, or reduced motion straight
 * away, calls finish_onboarding. finish acts only at step 1. It saves the profile as completed and
 * sends the nickname through the start signal so the network worker can connect. Each save edits a
 * copy under the shared profile's mutex and writes it back only after the save succeeds.
 */
#include "client/src/profile/onboarding.h"

#include <array>
#include <cstdio>

#include "readers/text.h"

namespace qm::client {

float identity_sequence_progress(std::uint32_t tick) {
  // Example: tick 16 gives 0.5.
  return static_cast<float>(tick) * (1.0f / static_cast<float>(kIdentitySequenceTicks));
}

std::string identity_digits(std::uint32_t tick) {
  constexpr std::array<std::uint32_t, 6> kMultipliers = {0x9E3779B9, 0x85EBCA6B, 0xC2B2AE35,
                                                         0x27D4EB2F, 0x165667B1, 0xD3A2646C};
  std::string out;
  for (std::size_t i = 0; i < kMultipliers.size(); ++i) {
    if (i == 3) {
      out += '\n';
    } else if (i != 0) {
      out += "  ";
    }
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(tick * kMultipliers[i]));
    out += digits;
  }
  return out;
}

void send_start_signal(const StartSignalSlot& slot, std::string nickname) {
  // An empty slot means the signal has already gone out. Taking the sender and resetting the slot
  // before sending makes any repeated call do nothing.
  if (!slot->has_value()) return;
  runtime::OneshotSender<std::string> sender = std::move(**slot);
  slot->reset();
  // A worker that is gone already needs no signal.
  (void)sender.send(std::move(nickname));
}

Onboarding::Onboarding(std::shared_ptr<SharedProfile> profile, StartSignalSlot start_signal,
                       std::unique_ptr<UiTimer> sequence_timer)
    : profile_(std::move(profile)),
      start_signal_(std::move(start_signal)),
      timer_(std::move(sequence_timer)) {}

void Onboarding::install(MainWindow& window) {
  auto self = shared_from_this();
  // The handlers hold a strong reference to this object but only a weak handle to the window, so
  // calls after the window closes do nothing. Stopping the timer first means no timer keeps
  // running, whether the end comes from the last tick or from a direct call.
  window.onboarding_state().finish_onboarding.set_handler([self, handle = window.as_weak()] {
    self->timer_->stop();
    if (auto window = handle.upgrade()) self->finish(*window);
  });
  window.onboarding_state().save_profile_name.set_handler(
      [self, handle = window.as_weak()](std::string name) {
        if (auto window = handle.upgrade()) self->save_profile_name(*window, name);
      });
}

void Onboarding::save_profile_name(MainWindow& window, const std::string& name) {
  // This guard ignores stale or repeated calls: a name is taken only while onboarding is active
  // and at step 0.
  if (!window.onboarding_state().onboarding_active.get_untracked() ||
      window.onboarding_state().onboarding_step.get_untracked() != 0) {
    return;
  }
  if (!readers::is_valid_nickname(name)) {
    window.onboarding_state().onboarding_status.set(
        "Введи имя: от 1 до 32 символов, без переносов строк.");
    return;
  }
  const std::string nickname(readers::trim_white_space(name));
  {
    std::lock_guard lock(profile_->mutex);
    // A copy is edited, so a failed save leaves the shared profile unchanged.
    Profile named = profile_->profile;
    named.nickname = nickname;
    named.onboarding_completed = false;
    if (auto saved = save_profile(profile_->path, named); !saved) {
      window.onboarding_state().onboarding_status.set("Не удалось сохранить имя: " + saved.error());
      return;
    }
    profile_->profile = std::move(named);
  }
  window.account().nickname.set(nickname);
  window.onboarding_state().onboarding_status.set({});
  window.onboarding_state().onboarding_step.set(1);
  window.onboarding_state().onboarding_progress.set(0.0f);
  // Under reduced motion the sequence is skipped and finish runs at once; its step-1 guard passes
  // because the step was just set.
  if (window.settings().reduce_motion.get_untracked()) {
    window.onboarding_state().finish_onboarding.call();
    return;
  }
  ticks_ = 0;
  // The callback holds only weak references, so it keeps neither this object nor the window alive;
  // once the window is gone, the timer is stopped.
  timer_->start(kTick, [weak = weak_from_this(), handle = window.as_weak()] {
    auto self = weak.lock();
    if (!self) return;
    if (auto window = handle.upgrade()) {
      self->tick(*window);
    } else {
      self->timer_->stop();
    }
  });
}

void Onboarding::tick(MainWindow& window) {
  ++ticks_;
  // In the tray nothing is drawn, but the sequence keeps its pace and still ends.
  if (ticks_ < kIdentitySequenceTicks && window.window_hidden().get_untracked()) return;
  window.onboarding_state().onboarding_progress.set(identity_sequence_progress(ticks_));
  window.onboarding_state().identity_preview.set(identity_digits(ticks_));
  if (ticks_ >= kIdentitySequenceTicks) window.onboarding_state().finish_onboarding.call();
}

void Onboarding::finish(MainWindow& window) {
  // This guard makes a second finish, or one called before a name was saved, do nothing.
  if (!window.onboarding_state().onboarding_active.get_untracked() ||
      window.onboarding_state().onboarding_step.get_untracked() != 1) {
    return;
  }
  std::lock_guard lock(profile_->mutex);
  Profile completed = profile_->profile;
  completed.onboarding_completed = true;
  if (auto saved = save_profile(profile_->path, completed); !saved) {
    // A failed final save drops back to step 0, so the name step can be repeated.
    window.onboarding_state().onboarding_step.set(0);
    window.onboarding_state().onboarding_status.set("Не удалось сохранить профиль: " +
                                                    saved.error());
    return;
  }
  profile_->profile = std::move(completed);
  window.account().nickname.set(profile_->profile.nickname);
  window.onboarding_state().onboarding_active.set(false);
  // The signal goes out only after the completed profile is stored and onboarding is marked
  // inactive.
  send_start_signal(start_signal_, profile_->profile.nickname);
}

}  // namespace qm::client
