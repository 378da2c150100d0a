/*
 * Tests the backup export and restore actions against a real window on an event loop, a runtime,
 * scripted file dialogs and a temporary folder. The fixture's BackupContext holds one shared
 * running flag that marks an operation in progress. It also holds a quit callback that counts its
 * calls instead of ending a loop. Tests start an action, then pump events until the dialog status
 * or the quit count changes.
 */
#include "client/src/profile/backup_actions.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "identity/backup.h"
#include "platform/testing/temp_folder.h"
#include "scripted_dialogs.h"
#include "window_on_event_loop.h"

namespace qm::client {
namespace {

using testing::run_events_until;

namespace fs = std::filesystem;
using platform::testing::read_text;
using platform::testing::TempFolder;
using platform::testing::write_text;
using testing::ScriptedDialogs;

// At 21 characters, it lies within the 12 to 1024 range that the refusal messages state.
constexpr char kPassword[] = "correct horse battery";

class BackupActions : public ::testing::Test {
 protected:
  BackupActions() { window_->account().backup_password.set(kPassword); }

  // The status is captured before waiting, so the wait ends at the first different text, even an
  // intermediate one.
  void wait_for_status_change() {
    const std::string before = window_->dialogs().dialog_status.get();
    run_events_until([&] { return window_->dialogs().dialog_status.get() != before; });
  }

  testing::WindowOnEventLoop loop_;
  runtime::UiDispatcher& dispatcher_ = loop_.dispatcher;
  std::shared_ptr<MainWindow>& window_ = loop_.window;
  runtime::Runtime runtime_ = std::move(runtime::Runtime::create().value());
  ScriptedDialogs dialogs_;
  int quits_ = 0;
  // The running flag starts false. The quit callback returns true and counts its calls, so restore
  // tests can check that the loop would have been ended exactly once.
  BackupContext context_{runtime_.handle(), WindowUpdates(dispatcher_.poster(), window_->as_weak()),
                         dialogs_, std::make_shared<std::atomic<bool>>(false), [this] {
                           ++quits_;
                           return true;
                         }};
  std::shared_ptr<const identity::Identity> identity_ =
      std::make_shared<identity::Identity>(identity::Identity::generate());
  std::shared_ptr<RestoreSlot> slot_ = std::make_shared<RestoreSlot>();
  TempFolder folder_;
};

// "elevenchars" has 11 characters, one below the minimum. Both actions refuse it before any file
// dialog is shown, so proposed_names stays empty and running stays false. Export also empties the
// field.
TEST_F(BackupActions, ShortPasswordsAreRefusedAndTheFieldIsEmptied) {
  window_->account().backup_password.set("elevenchars");
  start_backup_export(*window_, context_, identity_);
  EXPECT_EQ(window_->dialogs().dialog_status.get(),
            "Пароль резервной копии: от 12 до 1024 символов");
  EXPECT_EQ(window_->account().backup_password.get(), "");
  window_->account().backup_password.set("elevenchars");
  start_backup_restore(*window_, context_, slot_);
  EXPECT_EQ(window_->dialogs().dialog_status.get(),
            "Введи пароль резервной копии (от 12 до 1024 символов)");
  EXPECT_TRUE(dialogs_.proposed_names.empty());
  EXPECT_FALSE(context_.running->load());
}

TEST_F(BackupActions, ExportWritesTheBackupAndRefusesASecondOperationMeanwhile) {
  dialogs_.chosen = folder_ / "Quillmoor-account.qmbackup";
  start_backup_export(*window_, context_, identity_);
  EXPECT_EQ(dialogs_.proposed_names, std::vector<std::string>{"Quillmoor-account.qmbackup"});
  EXPECT_EQ(window_->dialogs().dialog_status.get(), "Шифруем резервную копию…");

  // The password is set again, so the refusal that follows can only come from the operation in
  // progress.
  window_->account().backup_password.set(kPassword);
  start_backup_export(*window_, context_, identity_);
  EXPECT_EQ(window_->dialogs().dialog_status.get(),
            "Дождись завершения операции с резервной копией");

  wait_for_status_change();
  EXPECT_EQ(window_->dialogs().dialog_status.get(),
            "Зашифрованная копия сохранена. Храни её отдельно от пароля.");
  // The written file has exactly the backup size that identity defines.
  EXPECT_EQ(fs::file_size(*dialogs_.chosen), identity::kBackupFileBytes);
  EXPECT_FALSE(context_.running->load());
}

// Export must fail with the storage error for an existing file and keep its contents byte for
// byte.
TEST_F(BackupActions, ExportNeverReplacesAnExistingFile) {
  dialogs_.chosen = folder_ / "old.qmbackup";
  write_text(*dialogs_.chosen, "keep me");
  start_backup_export(*window_, context_, identity_);
  wait_for_status_change();
  EXPECT_EQ(window_->dialogs().dialog_status.get(),
            "Резервная копия: Identity storage: File exists (os error 17)");
  EXPECT_EQ(read_text(*dialogs_.chosen), "keep me");
}

TEST_F(BackupActions, ExportThatCannotBeWrittenLeavesNoTruncatedFile) {
  dialogs_.chosen = folder_ / "short.qmbackup";
  // Writes past 50 bytes fail with EFBIG, as on a full disk.
  signal(SIGXFSZ, SIG_IGN);
  // Ignoring SIGXFSZ turns an over-limit write into an error instead of ending the process. The
  // old limit is kept so it can be put back.
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 50;
  setrlimit(RLIMIT_FSIZE, &small);
  start_backup_export(*window_, context_, identity_);
  wait_for_status_change();
  // The limit is put back before any expectation, so later writes in this process are not capped
  // at 50 bytes.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  // Only the prefix is checked (rfind at 0), because the OS error text that follows may vary. The
  // full status is printed on failure.
  EXPECT_EQ(window_->dialogs().dialog_status.get().rfind("Резервная копия: Identity storage: ", 0),
            0u)
      << window_->dialogs().dialog_status.get();
  EXPECT_FALSE(fs::exists(*dialogs_.chosen));
}

// Answering no to the one confirmation question leaves the status empty and running clear.
TEST_F(BackupActions, RestoreAnsweredNoChangesNothing) {
  dialogs_.chosen = folder_ / "backup.qmbackup";
  dialogs_.answer_yes = false;
  start_backup_restore(*window_, context_, slot_);
  EXPECT_EQ(dialogs_.questions, std::vector<std::string>{"Восстановить аккаунт?"});
  EXPECT_FALSE(context_.running->load());
  EXPECT_EQ(window_->dialogs().dialog_status.get(), "");
}

// 20,000 bytes exceeds the restore size limit. The read fails, running is cleared and quit is
// never called.
TEST_F(BackupActions, RestoreRefusesOversizedFiles) {
  dialogs_.chosen = folder_ / "big.qmbackup";
  write_text(*dialogs_.chosen, std::string(20'000, 'x'));
  start_backup_restore(*window_, context_, slot_);
  wait_for_status_change();
  EXPECT_EQ(window_->dialogs().dialog_status.get(),
            "Не удалось прочитать копию: Файл резервной копии слишком большой");
  EXPECT_FALSE(context_.running->load());
  EXPECT_EQ(quits_, 0);
}

TEST_F(BackupActions, RestoreHandsTheFileToTheExitAndEndsTheLoop) {
  dialogs_.chosen = folder_ / "backup.qmbackup";
  // 16,384 bytes of filler passes the size check. The restore hands the bytes and the password to
  // the slot, then ends the loop once.
  write_text(*dialogs_.chosen, std::string(16'384, 'x'));  // checked later, by the import
  start_backup_restore(*window_, context_, slot_);
  run_events_until([&] { return quits_ > 0; });
  ASSERT_EQ(quits_, 1);
  // The slot's mutex guards its request.
  std::lock_guard lock(slot_->mutex);
  ASSERT_TRUE(slot_->request.has_value());
  EXPECT_EQ(slot_->request->backup().size(), 16'384u);
  EXPECT_EQ(slot_->request->password(), kPassword);
  EXPECT_TRUE(context_.running->load()) << "the operation lasts until the restore at exit";
  // running stays set while the request sits in the slot. Resetting the request clears the flag,
  // which ties the operation's end to the request's lifetime.
  slot_->request.reset();
  EXPECT_FALSE(context_.running->load());
}

}  // namespace
}  // namespace qm::client
