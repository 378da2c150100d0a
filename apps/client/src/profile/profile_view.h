#pragma once

#include <string>

#include "client/src/profile/profile.h"
#include "client/ui/window/main_window.h"

namespace qm::client {

// Shows the saved profile and the account on the window as start-up does: nickname, server
// address, reduced motion, chosen devices, and the account id in full and shortened.
// UI thread.
void show_profile(MainWindow& window, const Profile& profile, const std::string& account_id);

}  // namespace qm::client
