/*
 * Copies the saved profile and the account id into the window's account, connection and settings
 * fields.
 */
#include "client/src/profile/profile_view.h"

namespace qm::client {

void show_profile(MainWindow& window, const Profile& profile, const std::string& account_id) {
  window.account().nickname.set(profile.nickname);
  window.connection().server_url.set(profile.server_url);
  window.settings().reduce_motion.set(profile.reduce_motion);
  window.settings().input_device.set(profile.input_device.value_or(SettingsState::kDefaultDevice));
  window.settings().output_device.set(
      profile.output_device.value_or(SettingsState::kDefaultDevice));
  // Shows the first 15 bytes of the id followed by an ellipsis; the next line sets the full id.
  window.account().account_id_short.set(account_id.substr(0, 15) + "…");
  window.account().account_id.set(account_id);
}

}  // namespace qm::client
