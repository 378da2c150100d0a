#include "client/src/updater/installer_launch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "client/src/updater/update_history.h"
#include "platform/file_lock.h"
#include "platform/testing/temp_folder.h"
#include "update_test_support.h"

namespace qm::client::updater {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_text;
using platform::testing::TempFolder;
using platform::testing::write_text;
using testing::bytes_of;

constexpr char kTampered[] = "Установщик повреждён или подменён; запуск запрещён";

std::string file_text(const fs::path& path) { return read_text(path); }

// An updates folder as a successful check leaves it, with the stand-in installer as the release.
// The installer starts as no child of ours; as a subreaper this process inherits it and can wait.
class InstallerLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ASSERT_EQ(::setenv("QUILLMOOR_STUB_RECORD", record_.c_str(), 1), 0);
    prepare();
  }
  void TearDown() override { ::unsetenv("QUILLMOOR_STUB_RECORD"); }

  void prepare(const std::string& version = "0.2.8") {
    fs::remove_all(updates_);
    fs::create_directories(updates_);
    fs::copy_file(QUILLMOOR_STUB_VERIFIED, installer_);
    fs::permissions(installer_, fs::perms::owner_all);
    const auto release =
        testing::sign_release(bytes_of(file_text(installer_)), {.version = version});
    write_text(updates_ / kPendingManifestFile, release.manifest);
    write_text(updates_ / kPendingSignatureFile, release.signature);
    const std::string digest = readers::to_hex(identity::Sha256::of(bytes_of(release.manifest)));
    const auto history = write_history({1, version, digest, "https://localhost"});
    ASSERT_TRUE(history);
    write_text(updates_ / kHistoryFile, *history);
  }

  UpdateResult<void> launch(const fs::path& path) {
    return launch_verified_installer(environment_, path);
  }
  UpdateResult<void> launch() { return launch(installer_); }

  // What the installer recorded, once it has ended.
  std::string recorded() {
    int status = 0;
    while (::waitpid(-1, &status, 0) < 0 && errno == EINTR) {
    }
    return fs::exists(record_) ? file_text(record_) : "";
  }

  runtime::Runtime runtime_ = runtime::Runtime::create().value();
  UpdaterEnvironment environment_ = [this] {
    auto environment = built_in_updater_environment(runtime_.handle());
    environment.verify = testing::verify_with_test_key();
    return environment;
  }();
  TempFolder data_;
  fs::path updates_ = data_ / "updates";
  fs::path installer_ = updates_ / "Quillmoor-Setup.run";
  fs::path record_ = data_ / "record";
};

TEST_F(InstallerLaunch, TheInstallerGetsItsSwitchesAndTheStandardDescriptorsOnly) {
  // Held as the running client holds them: instance.lock, and a descriptor a library opened
  // without close-on-exec.
  auto instance_lock = platform::FileLock::try_acquire(data_ / "instance.lock");
  ASSERT_TRUE(instance_lock);
  const int leaked = ::open(data_.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(leaked, 3);

  auto launched = launch();
  ::close(leaked);
  ASSERT_TRUE(launched) << launched.error();
  EXPECT_EQ(recorded(), "identity verified\narg " + installer_.string() +
                            "\narg /CLOSEAPPLICATIONS\narg /RESTARTAPPLICATIONS\n"
                            "fd 0\nfd 1\nfd 2\nsession own\n");
  EXPECT_TRUE(lock_updates(updates_)) << "the update lock is released";
}

// Between the check and the start another program of the user puts other bytes under the name,
// or writes them into the very file that was checked.
TEST_F(InstallerLaunch, WhatRunsIsTheFileThatWasVerified) {
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"replaced under its name",
       [this] {
         fs::copy_file(QUILLMOOR_STUB_REPLACEMENT, updates_ / "other");
         fs::rename(updates_ / "other", installer_);
       }},
      {"rewritten in place",
       [this] {
         std::ofstream(installer_, std::ios::binary | std::ios::trunc)
             << file_text(QUILLMOOR_STUB_REPLACEMENT);
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    prepare();
    fs::remove(record_);
    environment_.after_installer_verified = change;
    auto launched = launch();
    ASSERT_TRUE(launched) << launched.error();
    EXPECT_EQ(recorded().substr(0, 18), "identity verified\n");
    EXPECT_EQ(file_text(installer_), file_text(QUILLMOOR_STUB_REPLACEMENT)) << "the change landed";
  }
}

TEST_F(InstallerLaunch, NothingStartsWhenAnyCheckFails) {
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* expected;
  };
  const auto append = [this](const std::string& text) {
    std::ofstream(installer_, std::ios::app | std::ios::binary) << text;
  };
  const Case cases[] = {
      {"one byte changed",
       [&] {
         std::fstream file(installer_, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(100);
         file.put('\x7f');
       },
       kTampered},
      {"truncated", [&] { fs::resize_file(installer_, fs::file_size(installer_) - 1); }, kTampered},
      {"a byte appended", [&] { append("x"); }, "Размер установщика не совпадает с подписанным"},
      {"history deleted", [&] { fs::remove(updates_ / kHistoryFile); },
       "Некорректный адрес обновлений"},
      {"running version", [&] { prepare("0.2.7"); }, "Эта версия уже установлена"},
      {"expired by now",
       [&] {
         environment_.verify = testing::verify_with_test_key(
             [] { return std::chrono::system_clock::now() + std::chrono::hours(48); });
       },
       "Обновление отклонено: подпись, срок действия или параметры выпуска не прошли проверку"},
      {"not executable", [&] { fs::permissions(installer_, fs::perms::owner_read); },
       "Windows не удалось запустить установщик"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare();
    environment_.verify = testing::verify_with_test_key();
    c.change();
    auto launched = launch();
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error(), c.expected);
    EXPECT_FALSE(fs::exists(record_));
  }
  const auto refused = launch(updates_ / "quillmoor-setup.run");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Недопустимый путь установщика");
}

TEST_F(InstallerLaunch, ALockHeldByAnotherProcessStopsTheHandOff) {
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const std::string lock_path = (updates_ / kLockFile).string();
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const char locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
    (void)!::write(ready[1], &locked, 1);
    char ignored = 0;
    (void)!::read(done[0], &ignored, 1);
    ::_exit(0);
  }
  char locked = 0;
  ASSERT_EQ(::read(ready[0], &locked, 1), 1);
  ASSERT_EQ(locked, '1');
  auto launched = launch();
  (void)!::write(done[1], "x", 1);
  ::waitpid(holder, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error(), "Другая проверка обновлений уже выполняется");
  EXPECT_FALSE(fs::exists(record_));
}

}  // namespace
}  // namespace qm::client::updater
