/*
 * Sets up the root window: its title, font and fill, which of the two screens shows, how the
 * onboarding screen's inputs follow the window's state, and the change trackers. The trackers run
 * from the tree's step queue after an event step, and only when a watched value differs from the
 * last one they saw, so several writes in one step give one reaction. `create` forces the dark
 * scheme, builds the root with `make_root`, and only then installs the trackers.
 */
#include "client/ui/window/main_window.h"

#include "client/ui/widgets/theme.h"
#include "ui/style/palette.h"

namespace qm::client {
std::shared_ptr<MainWindow> WindowHandle::upgrade() const {
  // Off the creating thread the handle answers empty before locking, so no other thread ever holds
  // a strong reference whose release could destroy the window there.
  if (std::this_thread::get_id() != thread_) return nullptr;
  return window_.lock();
}

MainWindow::MainWindow(ui::ComponentLinks links) : ComponentOf(std::move(links)) {
  window_item_.title.set("Quillmoor");
  window_item_.background.set(theme::kWindowFill);
  window_item_.default_font_family.set("Segoe UI");
  window_item_.default_font_size.set(theme::text_size::kBody);
  // Both conditions read the same flag with opposite sense, so exactly one screen is wanted at any
  // time.
  workspace_.condition.set_binding([this] { return !onboarding_state_.onboarding_active.get(); });
  onboarding_.condition.set_binding([this] { return onboarding_state_.onboarding_active.get(); });
}

// The screen goes before the state it reads, so its bindings may hold references to it.
void MainWindow::bind_onboarding_inputs(OnboardingScreen& screen) {
  screen.attach(ui_state_);
  OnboardingState& state = onboarding_state_;
  screen.identity_digits.set_binding([&state] { return state.identity_preview.get(); });
  screen.onboarding_error.set_binding([&state] { return state.onboarding_status.get(); });
  // Tracked reads of the window item, so a resize reaches the live screen without rebuilding it.
  screen.height.set_binding([this] { return window_height(); });
  screen.nickname.set_binding([this] { return account_.nickname.get(); });
  screen.onboarding_progress.set_binding([&state] { return state.onboarding_progress.get(); });
  // Forwards at call time, so a handler the core sets on the state after the screen is built is
  // still reached.
  screen.finish_onboarding.set_handler([&state] { state.finish_onboarding.call(); });
  screen.onboarding_step.set_binding([&state] { return state.onboarding_step.get(); });
  screen.save_profile_name.set_handler(
      [&state](std::string name) { state.save_profile_name.call(std::move(name)); });
  screen.width.set_binding([this] { return window_width(); });
}

std::shared_ptr<MainWindow> MainWindow::create(std::shared_ptr<ui::TreeContext> context) {
  // The window is drawn dark whatever scheme the desktop uses.
  context->palette.color_scheme.set(ui::ColorScheme::Dark);
  auto window = ui::make_root<MainWindow>(std::move(context));
  // Trackers need the built root's context and step queue, so they are installed after
  // `make_root`.
  window->install_trackers();
  return window;
}

ui::SizeLimits MainWindow::size_limits(ui::Orientation orientation) const {
  ui::SizeLimits limits;
  // Stretch 0: the window takes no share of spare space; it asks for 1280×800 and never less than
  // 620×640.
  limits.stretch = 0;
  const bool horizontal = orientation == ui::Orientation::Horizontal;
  limits.min = horizontal ? 620 : 640;
  limits.preferred = horizontal ? 1280 : 800;
  return limits;
}

void MainWindow::update_motion_off() {
  // Untracked reads: the two trackers supply the dependencies, and either flag alone turns motion
  // off, e.g. reduce_motion false with the window hidden gives true.
  ui_state_.motion_off.set(settings_.reduce_motion.get_untracked() ||
                           window_hidden_.get_untracked());
}

void MainWindow::install_trackers() {
  window_hidden_tracker_.emplace(
      *context().step_queue, [this] { return window_hidden_.get(); },
      [this](const bool&) { update_motion_off(); });
  active_dialog_tracker_.emplace(
      *context().step_queue, [this] { return dialogs_.active_dialog.get(); },
      [this](const Dialog& dialog) {
        // Any dialog but none counts as modal.
        ui_state_.modal_open.set(dialog != Dialog::none);
        // Runs on every change to a non-settings value, e.g. none to invite, even when settings
        // was not the page left.
        if (dialog != Dialog::settings) {
          // Leaving the settings page never keeps a typed password or a running recording.
          account_.backup_password.set({});
          settings_.cancel_microphone_test.call();
        }
      });
  microphone_volume_tracker_.emplace(
      *context().step_queue, [this] { return settings_.microphone_volume.get(); },
      [this](const float& volume) { settings_.microphone_volume_changed.call(volume); });
  reduce_motion_tracker_.emplace(
      *context().step_queue, [this] { return settings_.reduce_motion.get(); },
      [this](const bool&) { update_motion_off(); });
  user_volume_tracker_.emplace(
      *context().step_queue, [this] { return dialogs_.user_volume_value.get(); },
      [this](const float& volume) {
        // The dialog is read untracked, so opening or closing it reports nothing by itself; only a
        // changed value while the volume dialog is open is sent, with the user it was opened for.
        if (dialogs_.active_dialog.get_untracked() == Dialog::user_volume) {
          voice_.user_volume_changed.call(dialogs_.user_volume_user_id.get_untracked(), volume);
        }
      });
  // The administration and confirmation dialogs act on the channel shown: once another one
  // shows, they close rather than act on it.
  channel_id_tracker_.emplace(
      *context().step_queue, [this] { return channel_.channel_id.get(); },
      [this](const std::string&) {
        const Dialog dialog = dialogs_.active_dialog.get_untracked();
        // Relies on the enum order: every value from channel_management to confirm_revoke_invites
        // closes. Closing sets none and raises no action callback.
        if (dialog >= Dialog::channel_management && dialog <= Dialog::confirm_revoke_invites) {
          dialogs_.active_dialog.set(Dialog::none);
        }
      });
}

}  // namespace qm::client
