#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

#include "client/src/startup/native_dialogs.h"
#include "client/src/updater/update_check.h"
#include "client/src/window/commands.h"
#include "client/src/window/window_updates.h"
#include "client/ui/window/main_window.h"

namespace qm::client {

// Set from the press of the update button until the check ends without an offer, the offer is
// declined or the installation fails; it stays set once the installer runs. One check or
// installation per process.
using UpdateCheckRunning = std::shared_ptr<std::atomic<bool>>;

// What the update button needs. The handler runs on the UI thread; the check and the
// installation run on the runtime and report back through `updates`.
struct UpdateContext {
  updater::UpdaterEnvironment environment;
  WindowUpdates updates;
  NativeDialogs& dialogs;
  UpdateCheckRunning running;
  // Ends the UI event loop; false when no loop runs to end.
  std::function<bool()> quit_event_loop;
  std::filesystem::path data_folder;
  std::shared_ptr<SharedProfile> profile;
};

// The handler of "Проверить обновления": unless a check or installation runs already, marks the
// button busy and checks the profile's server for an update, offering a verified download.
void start_update_check(MainWindow& window, const UpdateContext& context);

}  // namespace qm::client
