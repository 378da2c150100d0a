/*
 * Handles the settings page's backup export and restore buttons. Each start_ function runs on the
 * UI thread. It takes and clears the password field, checks the password's length, claims the
 * shared running flag, asks the native dialogs for a path, and spawns a coroutine that does the
 * file work on the runtime's blocking pool and posts status text back. Export encrypts the
 * identity and writes a new file. Restore reads the file into a RestoreRequest, stores it in the
 * slot and asks the event loop to quit. The running flag is released by the handlers on cancel, by
 * EndOperation after export, by read_job on a failed read, and by the RestoreRequest's destructor.
 */
#include "client/src/profile/backup_actions.h"

#include <boost/asio/awaitable.hpp>
#include <string>
#include <variant>

#include "identity/backup.h"
#include "platform/errc.h"
#include "platform/files.h"

namespace qm::client {
namespace {

// read_file refuses larger files with file_too_large, and read_job turns that into its own
// message.
constexpr std::size_t kMaxBackupFileBytes = 16'384;
constexpr char kBusy[] = "Дождись завершения операции с резервной копией";

// The field text is copied into SecretBytes before the field is cleared, so the returned bytes
// stay valid after the set.
platform::SecretBytes take_password(MainWindow& window) {
  const std::string& text = window.account().backup_password.get_untracked();
  platform::SecretBytes password(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // The field is emptied on every path, also when the password is refused.
  window.account().backup_password.set({});
  return password;
}

// The view borrows from the SecretBytes, so it is valid only while that object is alive and
// unchanged.
std::string_view view(const platform::SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Marks the backup operation as ended when the job is done, whatever its outcome.
struct EndOperation {
  // This holds a reference, so the BackupRunning must outlive the guard; in the export job it is
  // the lambda's own captured copy.
  const BackupRunning& running;
  ~EndOperation() { running->store(false); }
};

bool begin_operation(MainWindow& window, const BackupRunning& running) {
  bool expected = false;
  // The compare-exchange claims the flag only when it was false, so two quick clicks start a
  // single operation; the second click shows the busy message.
  if (running->compare_exchange_strong(expected, true)) return true;
  window.dialogs().dialog_status.set(kBusy);
  return false;
}

// Writes the backup to a file that must not exist yet. A failed write leaves no truncated
// backup behind: a person might otherwise keep it as their only copy of the key.
identity::BackupResult<void> write_backup_file(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes) {
  auto file = platform::NewFile::create(path);
  if (!file) return identity::BackupError::storage(file.error());
  platform::error_code ec = file->write_all(bytes);
  // Each step runs only if the one before it succeeded, so `ec` keeps the first error; sync comes
  // before close.
  if (!ec) ec = file->sync();
  if (!ec) ec = file->close();
  if (ec) {
    (void)file->close();
    (void)platform::remove_file(path);
    return identity::BackupError::storage(ec);
  }
  return {};
}

identity::BackupResult<void> export_job(const identity::Identity& identity,
                                        const platform::SecretBytes& password,
                                        const std::filesystem::path& target) {
  auto blob = identity::export_backup_blob(identity, view(password));
  // An encryption failure is returned unchanged, and no file is created in that case.
  if (!blob) return blob.error();
  return write_backup_file(target, *blob);
}

boost::asio::awaitable<void> run_export(BackupContext context,
                                        std::shared_ptr<const identity::Identity> identity,
                                        platform::SecretBytes password,
                                        std::filesystem::path target) {
  // The job is a named local: g++ 12 mishandles temporaries inside co_await expressions.
  auto job = [identity = std::move(identity), password = std::move(password),
              target = std::move(target), running = context.running] {
    // The guard is declared first in the job, so the flag clears when the job returns, after the
    // file is written or the attempt fails; the status message is posted later by the coroutine.
    const EndOperation end{running};
    return export_job(*identity, password, target);
  };
  try {
    auto result = co_await context.runtime.spawn_blocking(std::move(job));
    if (result) {
      context.updates.post_status("Зашифрованная копия сохранена. Храни её отдельно от пароля.");
    } else {
      context.updates.post_status("Резервная копия: " + result.error().message());
    }
  } catch (const std::exception&) {
    context.updates.post_status("Не удалось завершить создание резервной копии");
  }
}

using ReadOutcome = std::variant<RestoreRequest, std::string>;

// This takes ownership of the password and the flag. On failure it clears the flag itself and
// drops the password; on success both move into the RestoreRequest, whose destructor clears the
// flag later.
ReadOutcome read_job(const std::filesystem::path& path, platform::SecretBytes password,
                     BackupRunning running) {
  auto bytes = platform::read_file(path, kMaxBackupFileBytes);
  if (!bytes) {
    running->store(false);
    if (bytes.error() == platform::errc::file_too_large) {
      return std::string("Файл резервной копии слишком большой");
    }
    return platform::error_text(bytes.error());
  }
  return RestoreRequest(std::move(*bytes), std::move(password), std::move(running));
}

void apply_restore_request(MainWindow& window, RestoreRequest request, RestoreSlot& slot,
                           const std::function<bool()>& quit_event_loop) {
  // The lock is held while the request is stored and the loop is told to end, so anything reading
  // the slot under this mutex sees either no request or the finished one.
  std::lock_guard lock(slot.mutex);
  slot.request.emplace(std::move(request));
  if (!quit_event_loop()) {
    // When no loop runs to end, the request is removed again; resetting the optional destroys it,
    // which clears the running flag.
    slot.request.reset();
    window.dialogs().dialog_status.set(
        "Не удалось перезапустить приложение. Повтори восстановление.");
  }
}

boost::asio::awaitable<void> run_restore(BackupContext context, std::shared_ptr<RestoreSlot> slot,
                                         platform::SecretBytes password,
                                         std::filesystem::path path) {
  auto job = [path = std::move(path), password = std::move(password),
              running = context.running]() mutable {
    return read_job(path, std::move(password), std::move(running));
  };
  try {
    ReadOutcome outcome = co_await context.runtime.spawn_blocking(std::move(job));
    // On this path read_job has already cleared the flag.
    if (auto* error = std::get_if<std::string>(&outcome)) {
      context.updates.post_status("Не удалось прочитать копию: " + *error);
      co_return;
    }
    // The request moves into a closure that runs on the UI thread with the window. The flag stays
    // set until that request is destroyed, so no second backup operation can start in the
    // meantime.
    context.updates.post([request = std::get<RestoreRequest>(std::move(outcome)),
                          slot = std::move(slot),
                          quit = context.quit_event_loop](MainWindow& window) mutable {
      apply_restore_request(window, std::move(request), *slot, quit);
    });
  } catch (const std::exception&) {
    // An exception may leave no RestoreRequest to clear the flag, so it is cleared here; storing
    // false twice does no harm.
    context.running->store(false);
    context.updates.post_status("Не удалось прочитать резервную копию");
  }
}

}  // namespace

RestoreRequest::RestoreRequest(std::vector<std::uint8_t> backup, platform::SecretBytes password,
                               BackupRunning running)
    : backup_(std::move(backup)), password_(std::move(password)), running_(std::move(running)) {}

RestoreRequest::~RestoreRequest() {
  // A moved-from request has an empty running_, so only the live request clears the flag.
  if (running_) running_->store(false);
}

std::string_view RestoreRequest::password() const { return view(password_); }

void start_backup_export(MainWindow& window, const BackupContext& context,
                         std::shared_ptr<const identity::Identity> identity) {
  platform::SecretBytes password = take_password(window);
  // The length is checked before the flag is claimed, so a refused password never blocks later
  // operations.
  if (!identity::is_backup_password_length_valid(view(password))) {
    window.dialogs().dialog_status.set("Пароль резервной копии: от 12 до 1024 символов");
    return;
  }
  if (!begin_operation(window, context.running)) return;
  auto target = context.dialogs.choose_save_file("Quillmoor-account.qmbackup", kBackupFileFilter);
  // Cancelling the save dialog releases the flag, and nothing is spawned.
  if (!target) {
    context.running->store(false);
    return;
  }
  window.dialogs().dialog_status.set("Шифруем резервную копию…");
  context.runtime.spawn(
      run_export(context, std::move(identity), std::move(password), std::move(*target)));
}

void start_backup_restore(MainWindow& window, const BackupContext& context,
                          std::shared_ptr<RestoreSlot> slot) {
  platform::SecretBytes password = take_password(window);
  if (!identity::is_backup_password_length_valid(view(password))) {
    window.dialogs().dialog_status.set("Введи пароль резервной копии (от 12 до 1024 символов)");
    return;
  }
  if (!begin_operation(window, context.running)) return;
  auto path = context.dialogs.choose_open_file(kBackupFileFilter);
  // A cancelled file choice or a "no" answer releases the flag without reading anything. The
  // dialogs run while the flag is held, so a click during them shows the busy message.
  if (!path || !context.dialogs.ask_yes_no(
                   "Восстановить аккаунт?",
                   "Quillmoor переключится на аккаунт из выбранной копии и перезапустится. "
                   "Текущий ключ останется в резервном файле.")) {
    context.running->store(false);
    return;
  }
  window.dialogs().dialog_status.set("Читаем резервную копию и завершаем подключение…");
  context.runtime.spawn(
      run_restore(context, std::move(slot), std::move(password), std::move(*path)));
}

}  // namespace qm::client
