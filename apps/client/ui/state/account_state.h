#pragma once

#include <string>

#include "ui/property/callback.h"
#include "ui/property/property.h"

namespace qm::client {

// Who the user is: the account, the name shown, and the backup of the keys. UI thread only.
struct AccountState {
  AccountState() = default;
  AccountState(const AccountState&) = delete;
  AccountState& operator=(const AccountState&) = delete;

  ui::Property<std::string> account_id;
  ui::Property<std::string> account_id_short;
  ui::Property<std::string> nickname{"Nova"};
  ui::Property<std::string> backup_password;

  ui::Callback<void(std::string)> change_nickname;
  ui::Callback<void()> export_account_backup;
  ui::Callback<void()> restore_account_backup;
};

}  // namespace qm::client
