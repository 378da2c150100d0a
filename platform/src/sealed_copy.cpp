#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files.h"

namespace qm::platform {
namespace {

// sendfile moves at most this much per call.
constexpr std::uint64_t kMaxStepBytes = 0x7ffff000;

constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

}  // namespace

Result<File> sealed_copy(File& source, std::uint64_t max_bytes) {
  const int fd = ::memfd_create("quillmoor-sealed-copy", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    return last_system_error();
  }
  File copy(fd);
  // Who may run the file is part of it: a copy of a file nobody may execute must not run.
  struct stat source_status {};
  if (::fstat(source.descriptor(), &source_status) != 0 ||
      ::fchmod(fd, source_status.st_mode & 0777) != 0) {
    return last_system_error();
  }
  std::uint64_t left_bytes = max_bytes;
  while (left_bytes > 0) {
    const ssize_t moved =
        ::sendfile(fd, source.descriptor(), nullptr, std::min(left_bytes, kMaxStepBytes));
    if (moved == 0) {
      break;
    }
    if (moved < 0) {
      if (errno == EINTR) {
        continue;
      }
      return last_system_error();
    }
    left_bytes -= static_cast<std::uint64_t>(moved);
  }
  if (::fcntl(fd, F_ADD_SEALS, kAllSeals) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
    return last_system_error();
  }
  return copy;
}

}  // namespace qm::platform
