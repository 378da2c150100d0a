#include "client/ui/window/main_window.h"

#include "client/ui/widgets/theme.h"
#include "ui/style/palette.h"

namespace qm::client {
namespace {

RowModel<std::string> default_device_list() {
  return make_row_model<std::string>({MainWindow::kDefaultDevice});
}

}  // namespace

std::shared_ptr<MainWindow> WindowHandle::upgrade() const {
  if (std::this_thread::get_id() != thread_) return nullptr;
  return window_.lock();
}

MainWindow::MainWindow(ui::ComponentLinks links) : ComponentOf(std::move(links)) {
  window_item_.title.set("Quillmoor");
  window_item_.background.set(theme::kWindowFill);
  window_item_.default_font_family.set("Segoe UI");
  window_item_.default_font_size.set(theme::text_size::kBody);
  // The device lists show one placeholder row until the first real list replaces the binding.
  input_devices_.set_binding(default_device_list);
  output_devices_.set_binding(default_device_list);
  can_manage_channel_.set_binding([this] { return is_admin_.get() || owns_channel_.get(); });
  workspace_.condition.set_binding([this] { return !onboarding_active_.get(); });
  onboarding_.condition.set_binding([this] { return onboarding_active_.get(); });
}

// Live bindings through the screen's link to the window: later writes of the core reach the
// screen, and once the window is gone they read empty and the callbacks do nothing.
void MainWindow::bind_onboarding_inputs(OnboardingScreen& screen) {
  const auto bind = [&screen](auto& input, auto read) {
    input.set_binding([&screen, read] { return screen.from_parent<MainWindow>(read); });
  };
  bind(screen.identity_digits, [](MainWindow& w) { return w.identity_preview_.get(); });
  bind(screen.onboarding_error, [](MainWindow& w) { return w.onboarding_status_.get(); });
  bind(screen.height, [](MainWindow& w) { return w.window_height(); });
  bind(screen.nickname, [](MainWindow& w) { return w.nickname_.get(); });
  bind(screen.onboarding_progress, [](MainWindow& w) { return w.onboarding_progress_.get(); });
  screen.finish_onboarding.set_handler([&screen] {
    if (const auto window = screen.parent<MainWindow>()) window->finish_onboarding_.call();
  });
  bind(screen.onboarding_step, [](MainWindow& w) { return w.onboarding_step_.get(); });
  screen.save_profile_name.set_handler([&screen](std::string name) {
    if (const auto window = screen.parent<MainWindow>()) {
      window->save_profile_name_.call(std::move(name));
    }
  });
  bind(screen.width, [](MainWindow& w) { return w.window_width(); });
}

std::shared_ptr<MainWindow> MainWindow::create(std::shared_ptr<ui::TreeContext> context) {
  // The window is drawn dark whatever scheme the desktop uses.
  context->palette.color_scheme.set(ui::ColorScheme::Dark);
  auto window = ui::make_root<MainWindow>(std::move(context));
  window->install_trackers();
  return window;
}

ui::SizeLimits MainWindow::size_limits(ui::Orientation orientation) const {
  ui::SizeLimits limits;
  limits.stretch = 0;
  const bool horizontal = orientation == ui::Orientation::Horizontal;
  limits.min = horizontal ? 620 : 640;
  limits.preferred = horizontal ? 1280 : 800;
  return limits;
}

void MainWindow::update_motion_off() {
  ui_state_.motion_off.set(reduce_motion_.get_untracked() || window_hidden_.get_untracked());
}

void MainWindow::install_trackers() {
  window_hidden_tracker_.emplace(
      *context().step_queue, [this] { return window_hidden_.get(); },
      [this](const bool&) { update_motion_off(); });
  active_dialog_tracker_.emplace(
      *context().step_queue, [this] { return active_dialog_.get(); },
      [this](const int& dialog) {
        ui_state_.modal_open.set(dialog != static_cast<int>(Dialog::none));
        if (dialog != static_cast<int>(Dialog::settings)) {
          // Leaving the settings page never keeps a typed password or a running recording.
          backup_password_.set({});
          cancel_microphone_test_.call();
        }
      });
  microphone_volume_tracker_.emplace(
      *context().step_queue, [this] { return microphone_volume_.get(); },
      [this](const float& volume) { microphone_volume_changed_.call(volume); });
  reduce_motion_tracker_.emplace(
      *context().step_queue, [this] { return reduce_motion_.get(); },
      [this](const bool&) { update_motion_off(); });
  user_volume_tracker_.emplace(
      *context().step_queue, [this] { return user_volume_value_.get(); },
      [this](const float& volume) {
        if (active_dialog_.get_untracked() == static_cast<int>(Dialog::user_volume)) {
          user_volume_changed_.call(user_volume_user_id_.get_untracked(), volume);
        }
      });
  // The administration and confirmation dialogs act on the channel shown: once another one
  // shows, they close rather than act on it.
  channel_id_tracker_.emplace(
      *context().step_queue, [this] { return channel_id_.get(); },
      [this](const Text&) {
        const int dialog = active_dialog_.get_untracked();
        if (dialog >= static_cast<int>(Dialog::channel_management) &&
            dialog <= static_cast<int>(Dialog::confirm_revoke_invites)) {
          active_dialog_.set(static_cast<int>(Dialog::none));
        }
      });
}

void MainWindow::open_create_channel_dialog() {
  dialog_status_.set({});
  new_channel_name_.set({});
  active_dialog_.set(static_cast<int>(Dialog::new_channel));
}

void MainWindow::open_invite_dialog() {
  dialog_status_.set({});
  invite_link_.set({});
  invite_uses_.set(1);
  active_dialog_.set(static_cast<int>(Dialog::invite));
}

void MainWindow::open_user_volume_dialog(const Text& user_id, const Text& display_name,
                                         int volume) {
  user_volume_user_id_.set(user_id);
  user_volume_name_.set(display_name);
  user_volume_value_.set(static_cast<float>(volume));
  dialog_status_.set({});
  active_dialog_.set(static_cast<int>(Dialog::user_volume));
}

void MainWindow::open_settings_dialog() {
  nickname_edit_.set(nickname_.get_untracked());
  server_edit_.set(server_url_.get_untracked());
  dialog_status_.set({});
  active_dialog_.set(static_cast<int>(Dialog::settings));
  refresh_devices_.call();
}

}  // namespace qm::client
