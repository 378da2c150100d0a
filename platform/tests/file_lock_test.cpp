/*
 * Checks FileLock::try_acquire. A lock held by another process is refused until that process dies,
 * and a second holder in the same process is also refused. The lock file gets mode 0600 and stays
 * after release. A missing folder, a symbolic link and a name that leaves an opened Folder each
 * give their own error, distinct from lock_held. LockHolder forks a child that takes the lock and
 * reports through a pipe whether it succeeded.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/testing/temp_folder.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;
using testing::permissions_of;
using testing::TempFolder;

// Holds the lock in a child process until the child is killed.
class LockHolder {
 public:
  // Blocks until the child reports. If the pipe cannot be made, acquired() stays false and the
  // test fails.
  explicit LockHolder(const fs::path& path) {
    int ready[2];
    if (::pipe(ready) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      auto lock = FileLock::try_acquire(path);
      const char answer = lock ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      // The child never returns into the test, so it holds the lock until SIGKILL.
      for (;;) {
        ::pause();
      }
    }
    ::close(ready[1]);
    char answer = 0;
    acquired_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() { kill(); }

  [[nodiscard]] bool acquired() const { return acquired_; }

  // The holder dies without releasing anything itself, as in a crash.
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  bool acquired_ = false;
};

TEST(FileLock, AnotherProcessHoldsItUntilItEnds) {
  TempFolder folder;
  const fs::path path = folder / "instance.lock";
  LockHolder holder(path);
  ASSERT_TRUE(holder.acquired());

  auto refused = FileLock::try_acquire(path);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), errc::lock_held);

  // The holder releases nothing itself, so success afterwards shows the system frees the lock when
  // its process dies.
  holder.kill();
  auto lock = FileLock::try_acquire(path);
  EXPECT_TRUE(lock) << lock.error().message();
}

TEST(FileLock, SecondHolderInThisProcessIsRefused) {
  TempFolder folder;
  const fs::path path = folder / "update.lock";
  // The optional lets the test release the lock at a chosen point by reset.
  std::optional<FileLock> first;
  {
    auto lock = FileLock::try_acquire(path);
    ASSERT_TRUE(lock);
    // A moved lock stays held; the emptied one releases nothing.
    first.emplace(std::move(*lock));
  }
  EXPECT_EQ(permissions_of(path), 0600u);

  // Even within one process, a second acquire of the same path is refused while the first lock
  // lives.
  auto second = FileLock::try_acquire(path);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), errc::lock_held);

  first.reset();
  EXPECT_TRUE(FileLock::try_acquire(path));
  EXPECT_TRUE(fs::exists(path)) << "the file stays after release";
}

TEST(FileLock, OtherFailuresAreNotReportedAsHeld) {
  TempFolder folder;
  testing::write_text(folder / "target", "");
  fs::create_symlink(folder / "target", folder / "link.lock");

  // A missing folder reports no_such_file_or_directory, not lock_held.
  auto missing_folder = FileLock::try_acquire(folder / "missing" / "instance.lock");
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error(), boost::system::errc::no_such_file_or_directory);

  // The symbolic link is not followed: the error is too_many_symbolic_link_levels.
  auto link = FileLock::try_acquire(folder / "link.lock");
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error(), boost::system::errc::too_many_symbolic_link_levels);
}

TEST(FileLock, InAnOpenFolder) {
  TempFolder folder;
  auto updates = Folder::open(folder.path());
  ASSERT_TRUE(updates);
  auto first = FileLock::try_acquire(*updates, "update.lock");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(permissions_of(folder / "update.lock"), 0600u);
  // A lock taken through the opened Folder and one taken through the full path conflict with each
  // other.
  EXPECT_EQ(FileLock::try_acquire(folder / "update.lock").error(), errc::lock_held);
  EXPECT_EQ(FileLock::try_acquire(*updates, "update.lock").error(), errc::lock_held);

  fs::create_symlink(folder / "update.lock", folder / "link.lock");
  EXPECT_EQ(FileLock::try_acquire(*updates, "link.lock").error(),
            boost::system::errc::too_many_symbolic_link_levels);
  // A name containing .. is refused with invalid_argument, so names stay inside the opened folder.
  EXPECT_EQ(FileLock::try_acquire(*updates, "../update.lock").error(),
            boost::system::errc::invalid_argument);
}

}  // namespace
}  // namespace qm::platform
