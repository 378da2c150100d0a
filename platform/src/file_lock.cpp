#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "single_name.h"
#include "unique_fd.h"

namespace qm::platform {

Result<FileLock> FileLock::try_acquire(const std::filesystem::path& path) {
  return acquire_at(AT_FDCWD, path.c_str());
}

Result<FileLock> FileLock::try_acquire(const Folder& folder, std::string_view name) {
  auto checked = detail::single_name(name);
  if (!checked) {
    return checked.error();
  }
  return acquire_at(folder.descriptor(), checked->c_str());
}

Result<FileLock> FileLock::acquire_at(int folder_fd, const char* name) {
  detail::UniqueFd fd(::openat(folder_fd, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    return last_system_error();
  }
  // flock belongs to the open file description, so a second open of the same file conflicts
  // even inside this process, and the lock ends with the last descriptor, also at a crash.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return errc::lock_held;
    }
    if (errno != EINTR) {
      return last_system_error();
    }
  }
  return FileLock(fd.release());
}

FileLock::FileLock(int fd) noexcept : fd_(fd) {}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

}  // namespace qm::platform
