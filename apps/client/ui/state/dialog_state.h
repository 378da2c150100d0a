#pragma once

#include <string>

#include "ui/property/callback.h"
#include "ui/property/property.h"

namespace qm::client {

// Which modal dialog lies over the workspace (`active_dialog`). A value outside the list
// shows the frame with the revoke confirmation's look and no content.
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

// The dialog open over the workspace and the fields of the dialogs that are not settings.
// UI thread only.
struct DialogState {
  DialogState() = default;
  DialogState(const DialogState&) = delete;
  DialogState& operator=(const DialogState&) = delete;

  ui::Property<Dialog> active_dialog{Dialog::none};
  // The outcome of the last action a dialog started; the banner shows it too.
  ui::Property<std::string> dialog_status;
  ui::Property<std::string> new_channel_name;
  ui::Property<std::string> join_link;
  ui::Property<bool> joining{false};
  ui::Property<std::string> invite_link;
  ui::Property<int> invite_uses{1};
  ui::Property<std::string> user_volume_name;
  ui::Property<std::string> user_volume_user_id;
  ui::Property<float> user_volume_value{100.0f};

  ui::Callback<void()> copy_invite_link;
  ui::Callback<void(int)> create_invite;
  // Answers the link read from the clipboard, or "" (the reason then stands in dialog_status).
  ui::Callback<std::string()> paste_invite_link;
  ui::Callback<void(std::string)> redeem_invite_link;
  ui::Callback<void()> revoke_all_invites;
};

}  // namespace qm::client
