#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "client/src/startup/native_dialogs.h"
#include "client/src/window/window_updates.h"
#include "client/ui/window/main_window.h"
#include "identity/identity.h"
#include "platform/secret_bytes.h"
#include "runtime/runtime.h"

namespace qm::client {

// One backup export or restore at a time.
using BackupRunning = std::shared_ptr<std::atomic<bool>>;

// A restore prepared while the program runs, carried out after the event loop has ended.
// Dropping it wipes the password and ends the backup operation.
class RestoreRequest {
 public:
  RestoreRequest(std::vector<std::uint8_t> backup, platform::SecretBytes password,
                 BackupRunning running);
  RestoreRequest(RestoreRequest&&) noexcept = default;
  RestoreRequest& operator=(RestoreRequest&&) noexcept = default;
  ~RestoreRequest();

  [[nodiscard]] const std::vector<std::uint8_t>& backup() const { return backup_; }
  [[nodiscard]] std::string_view password() const;

 private:
  std::vector<std::uint8_t> backup_;
  platform::SecretBytes password_;
  BackupRunning running_;
};

struct RestoreSlot {
  std::mutex mutex;
  std::optional<RestoreRequest> request;
};

// What the backup buttons of the settings page need. The handlers run on the UI thread; the file
// work runs on the runtime's blocking pool and reports back through `updates`.
struct BackupContext {
  runtime::RuntimeHandle runtime;
  WindowUpdates updates;
  NativeDialogs& dialogs;
  BackupRunning running;
  // Ends the UI event loop; false when no loop runs to end.
  std::function<bool()> quit_event_loop;
};

inline const FileFilter kBackupFileFilter{"Quillmoor backup", "qmbackup"};

// The handler of "Сохранить ключ": asks where to save and writes the encrypted key there.
void start_backup_export(MainWindow& window, const BackupContext& context,
                         std::shared_ptr<const identity::Identity> identity);

// The handler of "Восстановить": asks for the file, confirms, reads it and, when it could be
// read, stores the request in `slot` and ends the event loop so the restore runs at exit.
void start_backup_restore(MainWindow& window, const BackupContext& context,
                          std::shared_ptr<RestoreSlot> slot);

}  // namespace qm::client
