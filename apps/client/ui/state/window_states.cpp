/*
 * Opens the workspace's dialogs. Each opener first clears dialog_status and the fields its dialog
 * owns, and only then sets active_dialog, so the dialog never shows input or a status left from an
 * earlier one.
 */
#include "client/ui/state/window_states.h"

namespace qm::client {

void WindowStates::open_create_channel_dialog() const {
  dialogs.dialog_status.set({});
  dialogs.new_channel_name.set({});
  dialogs.active_dialog.set(Dialog::new_channel);
}

void WindowStates::open_invite_dialog() const {
  dialogs.dialog_status.set({});
  dialogs.invite_link.set({});
  dialogs.invite_uses.set(1);
  dialogs.active_dialog.set(Dialog::invite);
}

void WindowStates::open_user_volume_dialog(const std::string& user_id,
                                           const std::string& display_name, int volume) const {
  dialogs.user_volume_user_id.set(user_id);
  dialogs.user_volume_name.set(display_name);
  // The whole-number volume becomes the slider's float; 100 gives 100.0f, the field's default.
  dialogs.user_volume_value.set(static_cast<float>(volume));
  dialogs.dialog_status.set({});
  dialogs.active_dialog.set(Dialog::user_volume);
}

void WindowStates::open_settings_dialog() const {
  settings.nickname_edit.set(account.nickname.get_untracked());
  settings.server_edit.set(connection.server_url.get_untracked());
  dialogs.dialog_status.set({});
  dialogs.active_dialog.set(Dialog::settings);
  // The device lists are asked for each time settings opens; until a list arrives they hold
  // SettingsState's placeholder row.
  settings.refresh_devices.call();
}

}  // namespace qm::client
