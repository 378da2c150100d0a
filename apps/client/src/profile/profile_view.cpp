#include "client/src/profile/profile_view.h"

namespace qm::client {

void show_profile(MainWindow& window, const Profile& profile, const std::string& account_id) {
  window.nickname().set(profile.nickname);
  window.server_url().set(profile.server_url);
  window.reduce_motion().set(profile.reduce_motion);
  window.input_device().set(profile.input_device.value_or(MainWindow::kDefaultDevice));
  window.output_device().set(profile.output_device.value_or(MainWindow::kDefaultDevice));
  window.account_id_short().set(account_id.substr(0, 15) + "…");
  window.account_id().set(account_id);
}

}  // namespace qm::client
