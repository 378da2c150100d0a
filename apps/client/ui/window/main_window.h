#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "client/ui/onboarding/onboarding_screen.h"
#include "client/ui/state/window_states.h"
#include "client/ui/workspace/workspace_screen.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/items.h"
#include "ui/property/callback.h"
#include "ui/property/change_tracker.h"
#include "ui/property/event_step.h"
#include "ui/property/property.h"
#include "ui/widgets/about_panel.h"

namespace qm::client {

class MainWindow;

// A weak handle that only the thread which made it may upgrade: closures carry it to other
// threads, but touch the window only after they have been posted back to the UI thread.
class WindowHandle {
 public:
  WindowHandle() = default;

  // Empty when the window is gone or when called off the window's thread.
  [[nodiscard]] std::shared_ptr<MainWindow> upgrade() const;

 private:
  friend class MainWindow;
  explicit WindowHandle(std::weak_ptr<MainWindow> window)
      : window_(std::move(window)), thread_(std::this_thread::get_id()) {}

  std::weak_ptr<MainWindow> window_;
  std::thread::id thread_;
};

// The root of the user interface and the only object through which the application core drives
// it: the core writes these properties and handles these callbacks; the screens read the
// properties, write a few of them (fields, dialog choices) and raise the callbacks.
// UI thread only.
class MainWindow final : public ui::ComponentOf<MainWindow> {
 public:
  using Text = std::string;
  template <class T>
  using Property = ui::Property<T>;
  template <class Signature>
  using Callback = ui::Callback<Signature>;

  // The tree's step queue runs the change trackers after each event step.
  [[nodiscard]] static std::shared_ptr<MainWindow> create(std::shared_ptr<ui::TreeContext> context);

  explicit MainWindow(ui::ComponentLinks links);

  // One screen at a time: the workspace, or the onboarding screen while onboarding lasts.
  // The workspace comes first, so a switch builds the new workspace before the onboarding
  // screen goes and releases the old one before the onboarding screen is built.
  static ui::NodeDecl declare_tree() {
    return ui::item<&MainWindow::window_item_>(ui::dynamic<&MainWindow::workspace_>(),
                                               ui::dynamic<&MainWindow::onboarding_>());
  }
  static constexpr auto dynamic_parts() {
    return ui::DynamicParts<&MainWindow::workspace_, &MainWindow::onboarding_>{};
  }
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;

  // The screens, while they live; tracked.
  [[nodiscard]] std::shared_ptr<WorkspaceScreen> workspace() const { return workspace_.instance(); }
  [[nodiscard]] std::shared_ptr<OnboardingScreen> onboarding() const {
    return onboarding_.instance();
  }
  // The window's size as the screens lay out; tracked.
  [[nodiscard]] float window_width() const { return window_item_.width.get(); }
  [[nodiscard]] float window_height() const { return window_item_.height.get(); }

  [[nodiscard]] WindowHandle as_weak() {
    return WindowHandle(std::static_pointer_cast<MainWindow>(shared_from_this()));
  }
  [[nodiscard]] UiState& ui_state() { return ui_state_; }
  // What the settings page's about panel says of the toolkit; the core fills it in at start-up.
  [[nodiscard]] ui::ToolkitCredits& toolkit_credits() { return toolkit_credits_; }

  // The state the core writes and the screens read, by area, and the callbacks the core
  // handles, each in the area that raises it.
  [[nodiscard]] ConnectionState& connection() { return connection_; }
  [[nodiscard]] ChannelState& channel() { return channel_; }
  [[nodiscard]] AccountState& account() { return account_; }
  [[nodiscard]] VoiceState& voice() { return voice_; }
  [[nodiscard]] DialogState& dialogs() { return dialogs_; }
  [[nodiscard]] SettingsState& settings() { return settings_; }
  [[nodiscard]] OnboardingState& onboarding_state() { return onboarding_state_; }
  // All of them, as the screens get them.
  [[nodiscard]] const WindowStates& states() const { return states_; }

  Property<bool>& window_hidden() { return window_hidden_; }

 private:
  void install_trackers();
  void update_motion_off();
  void bind_onboarding_inputs(OnboardingScreen& screen);

  ui::WindowItem window_item_;
  UiState ui_state_;
  ui::ToolkitCredits toolkit_credits_;

  ConnectionState connection_;
  ChannelState channel_;
  AccountState account_;
  VoiceState voice_;
  DialogState dialogs_;
  SettingsState settings_;
  OnboardingState onboarding_state_;
  WindowStates states_{ui_state_,
                       window_item_.width,
                       window_item_.height,
                       connection_,
                       channel_,
                       account_,
                       voice_,
                       dialogs_,
                       settings_,
                       onboarding_state_,
                       toolkit_credits_};
  Property<bool> window_hidden_{false};

  // After the state they read: the screens go first.
  ui::Conditional<WorkspaceScreen> workspace_{
      [this](WorkspaceScreen& screen) { screen.attach(states_); }};
  ui::Conditional<OnboardingScreen> onboarding_{
      [this](OnboardingScreen& screen) { bind_onboarding_inputs(screen); }};

  // Last, so they stop watching before the properties they read are destroyed.
  std::optional<ui::ChangeTracker<bool>> window_hidden_tracker_;
  std::optional<ui::ChangeTracker<Dialog>> active_dialog_tracker_;
  std::optional<ui::ChangeTracker<float>> microphone_volume_tracker_;
  std::optional<ui::ChangeTracker<bool>> reduce_motion_tracker_;
  std::optional<ui::ChangeTracker<float>> user_volume_tracker_;
  std::optional<ui::ChangeTracker<std::string>> channel_id_tracker_;
};

}  // namespace qm::client
