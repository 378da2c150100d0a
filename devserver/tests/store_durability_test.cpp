// A post is acknowledged once its transaction commits, so the commit must have reached the disk
// by then, not only the operating system's cache: a power cut after the 2xx must not take the
// message back. The test counts the syncs SQLite asks of the files while a commit runs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <string>

#include "devserver/store.h"
#include "platform/testing/temp_folder.h"

namespace qm::devserver {
namespace {

// The default VFS with every file's sync counted; it stays the default while it lives.
class SyncCountingVfs {
 public:
  SyncCountingVfs() : real_(sqlite3_vfs_find(nullptr)) {
    instance_ = this;
    vfs_ = *real_;
    vfs_.zName = "quillmoor-sync-counting";
    vfs_.pNext = nullptr;
    vfs_.xOpen = &open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  SyncCountingVfs(const SyncCountingVfs&) = delete;
  SyncCountingVfs& operator=(const SyncCountingVfs&) = delete;
  ~SyncCountingVfs() {
    sqlite3_vfs_unregister(&vfs_);
    instance_ = nullptr;
  }

  [[nodiscard]] int syncs() const { return syncs_.load(); }

 private:
  struct Methods {
    const sqlite3_io_methods* real;
    sqlite3_io_methods counting;
  };

  // The real VFS fills in the file in place; only its methods are swapped for counting ones.
  static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    const int status = instance_->real_->xOpen(instance_->real_, name, file, flags, out_flags);
    if (status == SQLITE_OK && file->pMethods != nullptr) {
      file->pMethods = &instance_->counting_for(file->pMethods);
    }
    return status;
  }

  static int sync(sqlite3_file* file, int flags) {
    ++instance_->syncs_;
    return instance_->real_of(file->pMethods)->xSync(file, flags);
  }

  const sqlite3_io_methods& counting_for(const sqlite3_io_methods* real) {
    const auto known =
        std::ranges::find_if(methods_, [&](const Methods& m) { return m.real == real; });
    if (known != methods_.end()) return known->counting;
    Methods& added = methods_.emplace_back(Methods{real, *real});
    added.counting.xSync = &sync;
    return added.counting;
  }

  const sqlite3_io_methods* real_of(const sqlite3_io_methods* counting) const {
    return std::ranges::find_if(methods_, [&](const Methods& m) { return &m.counting == counting; })
        ->real;
  }

  static inline SyncCountingVfs* instance_ = nullptr;
  sqlite3_vfs* real_;
  sqlite3_vfs vfs_{};
  std::deque<Methods> methods_;  // stable addresses: open files point into it
  std::atomic<int> syncs_{0};
};

TEST(StoreDurability, EveryCommitIsSyncedBeforeItReturns) {
  platform::testing::TempFolder folder;
  SyncCountingVfs vfs;
  auto store = Store::open((folder.path() / "server.db").string());
  ASSERT_TRUE(store);
  for (int i = 0; i < 3; ++i) {
    store->begin();
    store->add_challenge("challenge-" + std::to_string(i),
                         StoredChallenge{.public_key = "key", .nonce = "nonce", .expires_at = 1});
    const int before = vfs.syncs();
    store->commit();
    EXPECT_GT(vfs.syncs(), before) << "commit " << i;
  }
}

}  // namespace
}  // namespace qm::devserver
