#pragma once

#include <filesystem>

#include "client/src/updater/update_check.h"
#include "client/src/updater/updates_folder.h"

namespace qm::client::updater {

// The installer's switches, in this order, after its path.
inline constexpr char kCloseApplicationsSwitch[] = "/CLOSEAPPLICATIONS";
inline constexpr char kRestartApplicationsSwitch[] = "/RESTARTAPPLICATIONS";

// Trusts nothing kept since the check: under the update lock it reads the pending manifest and
// signature back, verifies them against the key, the clock and the history again, copies the
// installer into sealed memory, checks the copy's size and SHA-256, and starts the copy without
// waiting. Succeeds once the installer process exists. Blocks.
[[nodiscard]] UpdateResult<void> launch_verified_installer(
    const UpdaterEnvironment& environment, const std::filesystem::path& installer_path);

}  // namespace qm::client::updater
