#pragma once

#include <filesystem>
#include <string_view>

#include "platform/errc.h"
#include "platform/files.h"

namespace qm::platform {

// An exclusive lock on a file, taken without waiting and held until this object is destroyed
// or the process ends. The file is created (0600) when missing and is not removed on release.
class FileLock {
 public:
  // errc::lock_held when another process (or another FileLock in this one) holds it;
  // any other failure is the system error.
  [[nodiscard]] static Result<FileLock> try_acquire(const std::filesystem::path& path);
  // The same for a name in an open folder; a symbolic link under the name fails with ELOOP.
  [[nodiscard]] static Result<FileLock> try_acquire(const Folder& folder, std::string_view name);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) noexcept;
  [[nodiscard]] static Result<FileLock> acquire_at(int folder_fd, const char* name);
  int fd_ = -1;
};

}  // namespace qm::platform
