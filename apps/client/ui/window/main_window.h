#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "client/ui/onboarding/onboarding_screen.h"
#include "client/ui/window/list_rows.h"
#include "client/ui/window/ui_state.h"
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

// Which modal dialog lies over the workspace (`active_dialog`).
enum class Dialog : int {
  none = 0,
  settings = 1,
  new_channel = 2,
  invite = 3,
  join_link = 4,
  channel_management = 5,
  confirm_delete_channel = 6,
  confirm_remove_member = 7,
  confirm_revoke_invites = 8,
  user_volume = 9,
};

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

  static constexpr char kDefaultDevice[] = "По умолчанию";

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

  // Properties, in the order the window stores them.
  Property<Text>& channel_id() { return channel_id_; }
  Property<Text>& channel_name() { return channel_name_; }
  // Owner of the current channel or server administrator.
  Property<bool>& owns_channel() { return owns_channel_; }
  Property<Text>& app_version() { return app_version_; }
  Property<RowModel<Text>>& input_devices() { return input_devices_; }
  Property<RowModel<Text>>& output_devices() { return output_devices_; }
  Property<bool>& window_hidden() { return window_hidden_; }
  Property<bool>& busy() { return busy_; }
  Property<RowModel<ChannelEntry>>& channels() { return channels_; }
  Property<Text>& composer_text() { return composer_text_; }
  Property<bool>& online() { return online_; }
  Property<Text>& connection_status() { return connection_status_; }
  Property<bool>& sound_off() { return sound_off_; }
  Property<int>& active_dialog() { return active_dialog_; }
  Property<Text>& new_channel_name() { return new_channel_name_; }
  Property<Text>& join_link() { return join_link_; }
  Property<Text>& nickname_edit() { return nickname_edit_; }
  Property<Text>& server_edit() { return server_edit_; }
  Property<Text>& account_id() { return account_id_; }
  Property<Text>& input_device() { return input_device_; }
  Property<Text>& invite_link() { return invite_link_; }
  Property<int>& invite_uses() { return invite_uses_; }
  Property<bool>& is_admin() { return is_admin_; }
  Property<bool>& joining() { return joining_; }
  Property<RowModel<MemberEntry>>& members() { return members_; }
  Property<RowModel<MessageEntry>>& messages() { return messages_; }
  Property<bool>& muted() { return muted_; }
  Property<bool>& microphone_test_running() { return microphone_test_running_; }
  Property<Text>& microphone_test_status() { return microphone_test_status_; }
  Property<float>& microphone_volume() { return microphone_volume_; }
  Property<bool>& sidebar_open() { return sidebar_open_; }
  Property<Text>& nickname() { return nickname_; }
  Property<Text>& dialog_status() { return dialog_status_; }
  Property<bool>& onboarding_active() { return onboarding_active_; }
  Property<Text>& identity_preview() { return identity_preview_; }
  Property<Text>& onboarding_status() { return onboarding_status_; }
  Property<float>& onboarding_progress() { return onboarding_progress_; }
  Property<int>& onboarding_step() { return onboarding_step_; }
  Property<Text>& output_device() { return output_device_; }
  Property<bool>& can_manage_channel() { return can_manage_channel_; }
  Property<Text>& pending_member_id() { return pending_member_id_; }
  Property<Text>& account_id_short() { return account_id_short_; }
  Property<Text>& backup_password() { return backup_password_; }
  Property<bool>& reduce_motion() { return reduce_motion_; }
  Property<Text>& server_url() { return server_url_; }
  Property<bool>& update_busy() { return update_busy_; }
  Property<bool>& voice_connected() { return voice_connected_; }
  Property<bool>& voice_connecting() { return voice_connecting_; }
  Property<float>& voice_level() { return voice_level_; }
  Property<RowModel<VoiceRosterEntry>>& voice_roster() { return voice_roster_; }
  Property<Text>& voice_status() { return voice_status_; }
  Property<Text>& user_volume_name() { return user_volume_name_; }
  Property<Text>& user_volume_user_id() { return user_volume_user_id_; }
  Property<float>& user_volume_value() { return user_volume_value_; }

  // Callbacks, in slot order; the application core installs one handler on each.
  Callback<void()>& export_account_backup() { return export_account_backup_; }
  Callback<void()>& cancel_microphone_test() { return cancel_microphone_test_; }
  Callback<void()>& check_for_updates() { return check_for_updates_; }
  Callback<void(Text)>& change_server() { return change_server_; }
  Callback<void()>& copy_invite_link() { return copy_invite_link_; }
  Callback<void(Text)>& create_channel() { return create_channel_; }
  Callback<void(int)>& create_invite() { return create_invite_; }
  Callback<void()>& toggle_sound() { return toggle_sound_; }
  Callback<void()>& delete_channel() { return delete_channel_; }
  Callback<void()>& finish_onboarding() { return finish_onboarding_; }
  Callback<void(Text)>& remove_member() { return remove_member_; }
  Callback<void(float)>& microphone_volume_changed() { return microphone_volume_changed_; }
  Callback<void(bool)>& reduce_motion_changed() { return reduce_motion_changed_; }
  Callback<void()>& toggle_mute() { return toggle_mute_; }
  // Answers the link read from the clipboard, or "" (the reason then stands in dialog_status).
  Callback<Text()>& paste_invite_link() { return paste_invite_link_; }
  Callback<void(Text)>& redeem_invite_link() { return redeem_invite_link_; }
  Callback<void()>& refresh_devices() { return refresh_devices_; }
  Callback<void()>& restore_account_backup() { return restore_account_backup_; }
  Callback<void()>& revoke_all_invites() { return revoke_all_invites_; }
  Callback<void(Text, Text)>& apply_audio_devices() { return apply_audio_devices_; }
  Callback<void(Text)>& change_nickname() { return change_nickname_; }
  Callback<void(Text)>& select_channel() { return select_channel_; }
  Callback<void(Text)>& send_message() { return send_message_; }
  Callback<void(Text)>& save_profile_name() { return save_profile_name_; }
  Callback<void()>& start_microphone_test() { return start_microphone_test_; }
  Callback<void(Text, float)>& user_volume_changed() { return user_volume_changed_; }
  Callback<void()>& toggle_voice() { return toggle_voice_; }

  // Root functions the screens call to open dialogs.
  void open_create_channel_dialog();
  void open_invite_dialog();
  void open_user_volume_dialog(const Text& user_id, const Text& display_name, int volume);
  void open_settings_dialog();

 private:
  void install_trackers();
  void update_motion_off();
  void bind_onboarding_inputs(OnboardingScreen& screen);

  ui::WindowItem window_item_;
  UiState ui_state_;
  ui::ToolkitCredits toolkit_credits_;

  Property<Text> channel_id_;
  Property<Text> channel_name_;
  Property<bool> owns_channel_{false};
  Property<Text> app_version_;
  Property<RowModel<Text>> input_devices_;
  Property<RowModel<Text>> output_devices_;
  Property<bool> window_hidden_{false};
  Property<bool> busy_{false};
  Property<RowModel<ChannelEntry>> channels_;
  Property<Text> composer_text_;
  Property<bool> online_{false};
  Property<Text> connection_status_{"Не подключено"};
  Property<bool> sound_off_{false};
  Property<int> active_dialog_{0};
  Property<Text> new_channel_name_;
  Property<Text> join_link_;
  Property<Text> nickname_edit_;
  Property<Text> server_edit_;
  Property<Text> account_id_;
  Property<Text> input_device_{kDefaultDevice};
  Property<Text> invite_link_;
  Property<int> invite_uses_{1};
  Property<bool> is_admin_{false};
  Property<bool> joining_{false};
  Property<RowModel<MemberEntry>> members_;
  Property<RowModel<MessageEntry>> messages_;
  Property<bool> muted_{false};
  Property<bool> microphone_test_running_{false};
  Property<Text> microphone_test_status_{"Запишите 5 секунд и послушайте свой голос."};
  Property<float> microphone_volume_{100.0f};
  Property<bool> sidebar_open_{false};
  Property<Text> nickname_{"Nova"};
  Property<Text> dialog_status_;
  Property<bool> onboarding_active_{false};
  Property<Text> identity_preview_{"00000000  00000000  00000000"};
  Property<Text> onboarding_status_;
  Property<float> onboarding_progress_{0.0f};
  Property<int> onboarding_step_{0};
  Property<Text> output_device_{kDefaultDevice};
  Property<bool> can_manage_channel_;
  Property<Text> pending_member_id_;
  Property<Text> account_id_short_;
  Property<Text> backup_password_;
  Property<bool> reduce_motion_{false};
  Property<Text> server_url_{"http://127.0.0.1:8080"};
  Property<bool> update_busy_{false};
  Property<bool> voice_connected_{false};
  Property<bool> voice_connecting_{false};
  Property<float> voice_level_{0.0f};
  Property<RowModel<VoiceRosterEntry>> voice_roster_;
  Property<Text> voice_status_{"Голос подключается по запросу"};
  Property<Text> user_volume_name_;
  Property<Text> user_volume_user_id_;
  Property<float> user_volume_value_{100.0f};

  Callback<void()> export_account_backup_;
  Callback<void()> cancel_microphone_test_;
  Callback<void()> check_for_updates_;
  Callback<void(Text)> change_server_;
  Callback<void()> copy_invite_link_;
  Callback<void(Text)> create_channel_;
  Callback<void(int)> create_invite_;
  Callback<void()> toggle_sound_;
  Callback<void()> delete_channel_;
  Callback<void()> finish_onboarding_;
  Callback<void(Text)> remove_member_;
  Callback<void(float)> microphone_volume_changed_;
  Callback<void(bool)> reduce_motion_changed_;
  Callback<void()> toggle_mute_;
  Callback<Text()> paste_invite_link_;
  Callback<void(Text)> redeem_invite_link_;
  Callback<void()> refresh_devices_;
  Callback<void()> restore_account_backup_;
  Callback<void()> revoke_all_invites_;
  Callback<void(Text, Text)> apply_audio_devices_;
  Callback<void(Text)> change_nickname_;
  Callback<void(Text)> select_channel_;
  Callback<void(Text)> send_message_;
  Callback<void(Text)> save_profile_name_;
  Callback<void()> start_microphone_test_;
  Callback<void(Text, float)> user_volume_changed_;
  Callback<void()> toggle_voice_;

  ui::Conditional<WorkspaceScreen> workspace_;
  ui::Conditional<OnboardingScreen> onboarding_{
      [this](OnboardingScreen& screen) { bind_onboarding_inputs(screen); }};

  // Last, so they stop watching before the properties they read are destroyed.
  std::optional<ui::ChangeTracker<bool>> window_hidden_tracker_;
  std::optional<ui::ChangeTracker<int>> active_dialog_tracker_;
  std::optional<ui::ChangeTracker<float>> microphone_volume_tracker_;
  std::optional<ui::ChangeTracker<bool>> reduce_motion_tracker_;
  std::optional<ui::ChangeTracker<float>> user_volume_tracker_;
  std::optional<ui::ChangeTracker<Text>> channel_id_tracker_;
};

}  // namespace qm::client
