/*
 * Tests the updates folder. lock_updates creates the folder with owner-only permissions, takes an
 * exclusive lock on update.lock, and returns an UpdatesFolder that later calls use through the
 * folder's descriptor. read_update_file reads under a size cap. save_update_file writes a .next
 * sibling and moves it over the target. save_pending_update saves the manifest before the
 * signature. The installer helpers create, rename and verify the download. Symbolic links are
 * refused on every path checked here, and only a lock that is already held is reported as another
 * running check.
 */
#include "client/src/updater/updates_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "identity/sha256.h"
#include "platform/testing/temp_folder.h"
#include "readers/hex.h"

namespace qm::client::updater {
namespace {

namespace fs = std::filesystem;
using platform::testing::bytes_of;
using platform::testing::permissions_of;
using platform::testing::read_text;
using platform::testing::write_text;

// These texts are matched exactly against the updater's errors.
constexpr char kLinksRefused[] = "Ссылки в папке обновлений не разрешены";
constexpr char kLockHeld[] = "Другая проверка обновлений уже выполняется";
constexpr char kCannotOpen[] = "Не удалось открыть папку обновлений";

class UpdatesFolderTest : public ::testing::Test {
 protected:
  // Throwing makes gtest report the lock error, instead of the test running on with an empty
  // result.
  UpdatesFolder lock() {
    auto locked = lock_updates(updates_);
    if (!locked) {
      throw std::runtime_error(locked.error());
    }
    return std::move(*locked);
  }

  platform::testing::TempFolder temp_;
  // The path is two levels below the temporary folder, so locking must create the missing parents
  // too.
  const fs::path updates_ = temp_.path() / "data" / "updates";
};

// Holds the update lock in a child process until the test ends.
class ChildHoldingLock {
 public:
  // The child process takes the lock, sends 'y' or 'n' through the pipe, then pauses with the lock
  // still held. The parent closes its write end before reading. If the child dies without writing,
  // the read returns 0 and acquired_ stays false instead of blocking forever.
  explicit ChildHoldingLock(const fs::path& updates) {
    int ready[2];
    if (::pipe(ready) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      auto locked = lock_updates(updates);
      const char answer = locked ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      // The child never returns into the test runner; it ends only through SIGKILL in end(), and
      // the lock is released when it dies.
      for (;;) {
        ::pause();
      }
    }
    ::close(ready[1]);
    char answer = 0;
    acquired_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ChildHoldingLock(const ChildHoldingLock&) = delete;
  ChildHoldingLock& operator=(const ChildHoldingLock&) = delete;
  ~ChildHoldingLock() { end(); }

  [[nodiscard]] bool acquired() const { return acquired_; }
  // waitpid reaps the child after SIGKILL. Resetting pid_ lets end() be called early and makes the
  // destructor's call a no-op.
  void end() {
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

TEST_F(UpdatesFolderTest, LockCreatesPrivateFolderAndLockFile) {
  {
    const UpdatesFolder locked = lock();
    EXPECT_EQ(locked.path(), updates_);
    // The folder is 0700 and the lock file is 0600, so only the owner can reach either.
    EXPECT_EQ(permissions_of(updates_), 0700u);
    EXPECT_EQ(permissions_of(updates_ / "update.lock"), 0600u);
  }
  // Deleting the folder between runs is harmless.
  fs::remove_all(updates_);
  // Locking again after the folder is removed recreates the folder and the lock file.
  lock();
  EXPECT_TRUE(fs::exists(updates_ / "update.lock"));
}

TEST_F(UpdatesFolderTest, OneHolderAtATime) {
  {
    ChildHoldingLock child(updates_);
    ASSERT_TRUE(child.acquired());
    // While the child holds the lock, this process gets the "another check" message rather than a
    // folder error.
    EXPECT_EQ(lock_updates(updates_).error(), kLockHeld);
    child.end();
    // Killing the child releases its lock, so the next attempt succeeds.
    EXPECT_TRUE(lock_updates(updates_));
  }
  // A second descriptor in the same process conflicts as well.
  const UpdatesFolder first = lock();
  EXPECT_EQ(lock_updates(updates_).error(), kLockHeld);
  EXPECT_TRUE(fs::exists(updates_ / "update.lock")) << "never deleted";
}

// Only a lock that is held reads as another check; any other failure is the folder's.
TEST_F(UpdatesFolderTest, OnlyAHeldLockReadsAsAnotherCheck) {
  // lock_updates_with replaces the acquire step. Only platform::errc::lock_held becomes kLockHeld;
  // ENOLCK, EACCES and EINTR all become kCannotOpen.
  const std::pair<platform::error_code, const char*> cases[] = {
      {platform::errc::lock_held, kLockHeld},
      {platform::error_code(ENOLCK, boost::system::system_category()), kCannotOpen},
      {platform::error_code(EACCES, boost::system::system_category()), kCannotOpen},
      {platform::error_code(EINTR, boost::system::system_category()), kCannotOpen},
  };
  for (const auto& [injected, text] : cases) {
    auto locked =
        lock_updates_with(updates_, [&injected](const platform::Folder&, std::string_view) {
          return platform::Result<platform::FileLock>(injected);
        });
    ASSERT_FALSE(locked) << injected.message();
    EXPECT_EQ(locked.error(), text) << injected.message();
  }
}

TEST_F(UpdatesFolderTest, LinksAreRefused) {
  const fs::path elsewhere = temp_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(updates_.parent_path());
  // Here the updates folder itself is a directory link.
  fs::create_directory_symlink(elsewhere, updates_);
  EXPECT_EQ(lock_updates(updates_).error(), kLinksRefused);

  fs::remove(updates_);
  fs::create_directory(updates_);
  // This lock file is a dangling link. Locking must refuse it and must not create anything at its
  // target.
  fs::create_symlink(elsewhere / "lock", updates_ / "update.lock");
  EXPECT_EQ(lock_updates(updates_).error(), kLinksRefused);
  EXPECT_FALSE(fs::exists(elsewhere / "lock"));

  fs::remove(updates_ / "update.lock");
  const UpdatesFolder locked = lock();
  write_text(elsewhere / "target", "keep");
  // pending-signature.next is the sibling used to save the signature, so a link there refuses the
  // save as well. The target's "keep" content must stay untouched.
  for (const char* name : {"history.json", "pending-manifest.json", "pending-signature.next"}) {
    fs::create_symlink(elsewhere / "target", updates_ / name);
  }
  EXPECT_EQ(read_update_file(locked, kHistoryFile, kHistoryCapBytes).error(), kLinksRefused);
  EXPECT_EQ(save_update_file(locked, kPendingManifestFile, bytes_of("{}")).error(), kLinksRefused);
  EXPECT_EQ(save_update_file(locked, kPendingSignatureFile, bytes_of("ab")).error(), kLinksRefused);
  EXPECT_EQ(check_update_folder(locked, kHistoryFile).error(), kLinksRefused);
  EXPECT_EQ(read_text(elsewhere / "target"), "keep");
}

TEST_F(UpdatesFolderTest, LinkSwappedInAfterTheCheckFailsTheOpen) {
  auto locked =
      lock_updates_with(updates_, [this](const platform::Folder& folder, std::string_view name) {
        fs::create_symlink(temp_ / "planted", updates_ / "update.lock");
        return platform::FileLock::try_acquire(folder, name);
      });
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), kLinksRefused);
  EXPECT_FALSE(fs::exists(temp_ / "planted"));
}

// Once locked, the folder is reached through its descriptor: a link put in place of `updates`
// afterwards does not redirect the files.
TEST_F(UpdatesFolderTest, FolderReplacedByLinkAfterLockingIsNotFollowed) {
  const UpdatesFolder locked = lock();
  // The real folder moves to "moved" and a link takes its old name. The held descriptor still
  // points at the moved folder.
  fs::rename(updates_, temp_ / "moved");
  fs::create_directory(temp_ / "elsewhere");
  fs::create_directory_symlink(temp_ / "elsewhere", updates_);

  ASSERT_TRUE(save_update_file(locked, kHistoryFile, bytes_of("{}")));
  EXPECT_EQ(read_text(temp_ / "moved" / "history.json"), "{}");
  EXPECT_TRUE(fs::is_empty(temp_ / "elsewhere"));
}

TEST_F(UpdatesFolderTest, ReadsWithCaps) {
  const UpdatesFolder locked = lock();
  const struct {
    std::size_t size;
    std::optional<std::string> error;
  } cases[] = {
      {0, std::nullopt},
      {256, std::nullopt},
      {257, "Файл обновления имеет недопустимый размер"},
  };
  for (const auto& c : cases) {
    write_text(updates_ / kPendingSignatureFile, std::string(c.size, 'a'));
    auto bytes = read_update_file(locked, kPendingSignatureFile, kPendingSignatureCapBytes);
    if (c.error) {
      EXPECT_EQ(bytes.error(), *c.error) << c.size;
    } else {
      ASSERT_TRUE(bytes) << c.size;
      EXPECT_EQ(bytes->size(), c.size);
    }
  }
  // No history file exists, so the read fails as a read rather than as a size error.
  EXPECT_EQ(read_update_file(locked, kHistoryFile, kHistoryCapBytes).error(),
            "Не удалось прочитать файлы обновления");
}

TEST_F(UpdatesFolderTest, SaveGoesThroughTheNextSibling) {
  const UpdatesFolder locked = lock();
  write_text(updates_ / "pending-manifest.json", "old");
  // The stale sibling is longer than the new content, so a save that did not truncate it would
  // leave trailing bytes behind.
  write_text(updates_ / "pending-manifest.next", "a stale and much longer content");

  ASSERT_TRUE(save_update_file(locked, kPendingManifestFile, bytes_of("new")));
  EXPECT_EQ(read_text(updates_ / "pending-manifest.json"), "new");
  // The saved file is 0600 after the move, and the sibling no longer exists.
  EXPECT_EQ(permissions_of(updates_ / "pending-manifest.json"), 0600u);
  EXPECT_FALSE(fs::exists(updates_ / "pending-manifest.next"));

  ASSERT_TRUE(save_update_file(locked, kHistoryFile, bytes_of("{}")));
  EXPECT_FALSE(fs::exists(updates_ / "history.next"));
}

// A failed move leaves the target as it was; the sibling stays for the next save to truncate.
TEST_F(UpdatesFolderTest, FailedMoveKeepsTheOldContent) {
  const UpdatesFolder locked = lock();
  // A non-empty directory in the target's place makes the move fail.
  fs::create_directories(updates_ / "pending-manifest.json" / "inside");

  EXPECT_EQ(save_update_file(locked, kPendingManifestFile, bytes_of("new")).error(),
            "Не удалось завершить сохранение обновления");
  EXPECT_TRUE(fs::is_directory(updates_ / "pending-manifest.json" / "inside"));
  // The sibling keeps the new content; the next save truncates it.
  EXPECT_EQ(read_text(updates_ / "pending-manifest.next"), "new");

  // The manifest comes first; when it fails the signature is not touched.
  write_text(updates_ / "pending-signature.hex", "old signature");
  // The manifest save fails as above, so the signature file keeps its old content.
  EXPECT_FALSE(save_pending_update(locked, bytes_of("manifest"), bytes_of("signature")));
  EXPECT_EQ(read_text(updates_ / "pending-signature.hex"), "old signature");

  fs::remove_all(updates_ / "pending-manifest.json");
  ASSERT_TRUE(save_pending_update(locked, bytes_of("manifest"), bytes_of("signature")));
  EXPECT_EQ(read_text(updates_ / "pending-manifest.json"), "manifest");
  EXPECT_EQ(read_text(updates_ / "pending-signature.hex"), "signature");
}

TEST_F(UpdatesFolderTest, DownloadIsExecutableAndReplacesTheInstaller) {
  const UpdatesFolder locked = lock();
  write_text(updates_ / kInstallerFile, "old installer");
  // write_all, close and rename_installer_download return error codes, so a false value means
  // success.
  auto download = create_installer_download(locked);
  ASSERT_TRUE(download);
  ASSERT_FALSE(download->write_all(bytes_of("new installer")));
  ASSERT_FALSE(download->close());
  // The download file is 0700, so the installer can be run once it is renamed.
  EXPECT_EQ(permissions_of(updates_ / kInstallerDownloadFile), 0700u);

  EXPECT_FALSE(rename_installer_download(locked));
  EXPECT_EQ(read_text(updates_ / kInstallerFile), "new installer");
  EXPECT_EQ(permissions_of(updates_ / kInstallerFile), 0700u);
  EXPECT_FALSE(fs::exists(updates_ / kInstallerDownloadFile));
  // The first rename consumed the download, so a second one finds no file.
  EXPECT_EQ(rename_installer_download(locked), boost::system::errc::no_such_file_or_directory);
}

TEST_F(UpdatesFolderTest, VerifyInstallerChecksSizeAndDigest) {
  const UpdatesFolder locked = lock();
  // More than one read chunk.
  std::string content(150'000, 'x');
  content.back() = 'y';
  write_text(updates_ / kInstallerFile, content);
  const std::string digest = readers::to_hex(identity::Sha256::of(bytes_of(content)));
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  const std::string tampered = "Установщик повреждён или подменён; запуск запрещён";
  // Accepted: the exact size with the digest in lower or upper case. Refused: size 0 and 268435457
  // as out of range. A signed size one byte short gets the size message. One byte over, or a wrong
  // digest, is reported as tampering.
  const struct {
    std::uint64_t size_bytes;
    std::string sha256;
    std::optional<std::string> error;
  } cases[] = {
      {content.size(), digest, std::nullopt},
      {content.size(), upper, std::nullopt},
      {0, digest, "Недопустимый размер установщика"},
      {268435457, digest, "Недопустимый размер установщика"},
      {content.size() - 1, digest, "Размер установщика не совпадает с подписанным"},
      {content.size() + 1, digest, tampered},
      {content.size(), std::string(64, '0'), tampered},
  };
  for (const auto& c : cases) {
    identity::ReleaseManifest manifest;
    manifest.size_bytes = c.size_bytes;
    manifest.sha256 = c.sha256;
    // The installer is reopened for each row, so every verification reads from the start of the
    // file.
    auto installer = locked.folder().open_for_reading(kInstallerFile);
    ASSERT_TRUE(installer);
    auto verified = verify_installer(*installer, manifest);
    if (c.error) {
      EXPECT_EQ(verified.error(), *c.error) << c.size_bytes;
    } else {
      EXPECT_TRUE(verified) << verified.error();
    }
  }

  identity::ReleaseManifest manifest;
  manifest.size_bytes = content.size();
  manifest.sha256 = digest;
  // This handle is opened write-only, so reading for the digest fails and a separate message is
  // returned.
  auto write_only = locked.folder().create_or_truncate("unreadable");
  ASSERT_TRUE(write_only);
  EXPECT_EQ(verify_installer(*write_only, manifest).error(), "Не удалось проверить установщик");
}

}  // namespace
}  // namespace qm::client::updater
