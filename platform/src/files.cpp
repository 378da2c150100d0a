#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "durable_write.h"
#include "single_name.h"
#include "unique_fd.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;
using detail::single_name;
using detail::UniqueFd;

constexpr std::size_t kReadChunkBytes = 64 * 1024;

error_code system_error(int value) { return {value, boost::system::system_category()}; }

// O_EXCL together with O_CREAT refuses every existing name, a dangling symbolic link included.
int open_new_file(const fs::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

error_code write_all_to(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return last_system_error();
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

error_code sync_fd(int fd) {
  if (::fsync(fd) != 0) {
    return last_system_error();
  }
  return {};
}

fs::path folder_of(const fs::path& path) {
  fs::path folder = path.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// A new or renamed name survives a crash only once its folder is flushed too.
error_code sync_folder(const fs::path& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    return last_system_error();
  }
  return sync_fd(fd.get());
}

error_code sync_folders_of(const fs::path& from, const fs::path& to) {
  const fs::path to_folder = folder_of(to);
  if (auto ec = sync_folder(to_folder)) {
    return ec;
  }
  const fs::path from_folder = folder_of(from);
  if (from_folder != to_folder) {
    return sync_folder(from_folder);
  }
  return {};
}

// A regular file opened for reading under `folder_fd` (AT_FDCWD for a path). A symbolic link
// fails with ELOOP.
Result<UniqueFd> open_regular(int folder_fd, const char* name) {
  // O_NONBLOCK keeps a FIFO planted under the name from blocking the open.
  UniqueFd fd(::openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    return last_system_error();
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    return last_system_error();
  }
  if (!S_ISREG(status.st_mode)) {
    return errc::not_a_regular_file;
  }
  return fd;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the file under the name when no process holds it locked, while this one does: its
// writer, should it come to lock it now, then finds its name gone.
void remove_if_abandoned(int folder_fd, const char* name) {
  // Read and write: an exclusive lock emulated over NFS needs both. O_NONBLOCK keeps a FIFO
  // from blocking the open.
  const UniqueFd fd(::openat(folder_fd, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat held {};
  struct stat named {};
  if (fd.get() < 0 || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
      ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    return;
  }
  // The name may have been given to another file since it was opened.
  if (::fstatat(folder_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named)) {
    (void)::unlinkat(folder_fd, name, 0);
  }
}

Result<std::vector<std::uint8_t>> read_capped(int folder_fd, const char* name,
                                              std::size_t max_bytes) {
  auto opened = open_regular(folder_fd, name);
  if (!opened) {
    return opened.error();
  }
  const UniqueFd fd = std::move(*opened);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    return last_system_error();
  }
  const auto size_bytes = static_cast<std::uint64_t>(status.st_size);
  if (size_bytes > max_bytes) {
    return errc::file_too_large;
  }

  // The file may grow while it is read, so the cap is checked on what arrives, not on its size.
  // Reading into the size seen plus one byte (which tells whether the file grew) avoids
  // reallocations, which would leave copies of a key's bytes in freed memory; only a file that
  // did grow is read on in chunks.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(size_bytes) + 1);
  for (;;) {
    const std::size_t used = bytes.size();
    const std::size_t room = bytes.capacity() > used ? bytes.capacity() - used : kReadChunkBytes;
    const std::size_t want = std::min(room, max_bytes - used + 1);
    bytes.resize(used + want);
    const ssize_t got = ::read(fd.get(), bytes.data() + used, want);
    if (got < 0) {
      bytes.resize(used);
      if (errno == EINTR) {
        continue;
      }
      return last_system_error();
    }
    bytes.resize(used + static_cast<std::size_t>(got));
    if (got == 0) {
      return bytes;
    }
    if (bytes.size() > max_bytes) {
      return errc::file_too_large;
    }
  }
}

EntryKind kind_of(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return EntryKind::regular_file;
  if (S_ISDIR(status.st_mode)) return EntryKind::folder;
  if (S_ISLNK(status.st_mode)) return EntryKind::symbolic_link;
  return EntryKind::other;
}

Result<EntryKind> entry_kind_at(int folder_fd, const char* name) {
  struct stat status {};
  if (::fstatat(folder_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    // ENOTDIR: a file stands where a folder of the path was expected, so the name is missing.
    if (errno == ENOENT || errno == ENOTDIR) {
      return EntryKind::missing;
    }
    return last_system_error();
  }
  return kind_of(status);
}

}  // namespace

Result<std::vector<std::uint8_t>> read_file(const fs::path& path, std::size_t max_bytes) {
  auto bytes = read_capped(AT_FDCWD, path.c_str(), max_bytes);
  // With O_NOFOLLOW, ELOOP means the name itself is a symbolic link.
  if (!bytes && bytes.error() == boost::system::errc::too_many_symbolic_link_levels) {
    return errc::not_a_regular_file;
  }
  return bytes;
}

error_code create_private_directories(const fs::path& folder) {
  fs::path current;
  for (const fs::path& part : folder) {
    current /= part;
    if (part.empty() || ::mkdir(current.c_str(), 0700) == 0) {
      continue;
    }
    // An existing folder is fine whatever mkdir said (EEXIST, or EACCES and EROFS above it).
    const error_code mkdir_error = last_system_error();
    struct stat status {};
    if (::stat(current.c_str(), &status) != 0) {
      return mkdir_error;
    }
    if (!S_ISDIR(status.st_mode)) {
      return system_error(ENOTDIR);
    }
  }
  return {};
}

Result<NewFile> NewFile::create(const fs::path& path) {
  const int fd = open_new_file(path);
  if (fd < 0) {
    return last_system_error();
  }
  return NewFile(fd, path);
}

Result<NewFile> NewFile::create_locked(const fs::path& path) {
  UniqueFd fd(open_new_file(path));
  if (fd.get() < 0) {
    return last_system_error();
  }
  // Waits only while a removal looks at the file, which it may have taken by then.
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      return last_system_error();
    }
  }
  struct stat held {};
  struct stat named {};
  if (::fstat(fd.get(), &held) != 0) {
    return last_system_error();
  }
  if (::lstat(path.c_str(), &named) != 0) {
    return last_system_error();
  }
  if (!same_file(held, named)) {
    return system_error(ENOENT);
  }
  return NewFile(fd.release(), path);
}

NewFile::NewFile(int fd, fs::path path) noexcept : fd_(fd), path_(std::move(path)) {}

NewFile::NewFile(NewFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

NewFile::~NewFile() { (void)close(); }

error_code NewFile::write_all(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) {
    return system_error(EBADF);
  }
  return write_all_to(fd_, bytes);
}

error_code NewFile::sync() {
  if (fd_ < 0) {
    return system_error(EBADF);
  }
  if (auto ec = sync_fd(fd_)) {
    return ec;
  }
  return sync_folder(folder_of(path_));
}

error_code NewFile::close() {
  if (fd_ < 0) {
    return {};
  }
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(std::exchange(fd_, -1)) != 0) {
    return last_system_error();
  }
  return {};
}

error_code write_file_durably(const fs::path& target, std::span<const std::uint8_t> bytes,
                              const fs::path& temp) {
  return detail::write_file_durably(target, bytes, temp, {});
}

error_code move_file_durably(const fs::path& from, const fs::path& to, Replace replace) {
  if (replace == Replace::yes) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
      return last_system_error();
    }
  } else if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    // EINVAL: the file system cannot rename without replacing.
    if (errno != EINVAL && errno != ENOSYS) {
      return last_system_error();
    }
    if (auto ec = detail::move_by_link(from, to)) {
      return ec;
    }
  }
  return sync_folders_of(from, to);
}

void remove_abandoned_files(const fs::path& folder,
                            const std::function<bool(std::string_view)>& is_candidate) {
  const UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder_fd.get() < 0) {
    return;
  }
  std::error_code ec;
  for (auto entry = fs::directory_iterator(folder, ec); !ec && entry != fs::directory_iterator();
       entry.increment(ec)) {
    const std::string name = entry->path().filename().string();
    if (is_candidate(name)) {
      remove_if_abandoned(folder_fd.get(), name.c_str());
    }
  }
}

error_code remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return last_system_error();
  }
  return {};
}

Result<EntryKind> entry_kind(const fs::path& path) { return entry_kind_at(AT_FDCWD, path.c_str()); }

File::File(int fd) noexcept : fd_(fd) {}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() { (void)close(); }

Result<std::size_t> File::read_some(std::span<std::uint8_t> buffer) {
  if (fd_ < 0) {
    return system_error(EBADF);
  }
  for (;;) {
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      return last_system_error();
    }
  }
}

error_code File::write_all(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) {
    return system_error(EBADF);
  }
  return write_all_to(fd_, bytes);
}

error_code File::sync() {
  if (fd_ < 0) {
    return system_error(EBADF);
  }
  return sync_fd(fd_);
}

error_code File::close() {
  if (fd_ < 0) {
    return {};
  }
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(std::exchange(fd_, -1)) != 0) {
    return last_system_error();
  }
  return {};
}

Result<Folder> Folder::open(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Linux answers ENOTDIR for a link under O_DIRECTORY; the link is told apart afterwards,
    // which only chooses the error, never what is opened.
    const error_code open_error = last_system_error();
    auto kind = entry_kind_at(AT_FDCWD, path.c_str());
    if (open_error == boost::system::errc::not_a_directory && kind &&
        *kind == EntryKind::symbolic_link) {
      return system_error(ELOOP);
    }
    return open_error;
  }
  return Folder(fd);
}

Folder::Folder(int fd) noexcept : fd_(fd) {}

Folder::Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

Result<EntryKind> Folder::entry_kind(std::string_view name) const {
  auto checked = single_name(name);
  if (!checked) {
    return checked.error();
  }
  return entry_kind_at(fd_, checked->c_str());
}

Result<std::vector<std::uint8_t>> Folder::read_file(std::string_view name,
                                                    std::size_t max_bytes) const {
  auto checked = single_name(name);
  if (!checked) {
    return checked.error();
  }
  return read_capped(fd_, checked->c_str(), max_bytes);
}

Result<File> Folder::open_for_reading(std::string_view name) const {
  auto checked = single_name(name);
  if (!checked) {
    return checked.error();
  }
  auto fd = open_regular(fd_, checked->c_str());
  if (!fd) {
    return fd.error();
  }
  return File(fd->release());
}

Result<File> Folder::create_or_truncate(std::string_view name, unsigned mode) const {
  auto checked = single_name(name);
  if (!checked) {
    return checked.error();
  }
  // O_NONBLOCK: a FIFO under the name fails the open instead of waiting for a reader.
  UniqueFd fd(::openat(fd_, checked->c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                       static_cast<mode_t>(mode)));
  if (fd.get() < 0) {
    return last_system_error();
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    return last_system_error();
  }
  if (!S_ISREG(status.st_mode)) {
    return errc::not_a_regular_file;
  }
  // The creation mode is cut by the umask and ignored for an existing file.
  if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) {
    return last_system_error();
  }
  return File(fd.release());
}

error_code Folder::rename(std::string_view from, std::string_view to) const {
  auto from_name = single_name(from);
  auto to_name = single_name(to);
  if (!from_name || !to_name) {
    return system_error(EINVAL);
  }
  if (::renameat(fd_, from_name->c_str(), fd_, to_name->c_str()) != 0) {
    return last_system_error();
  }
  (void)sync_fd(fd_);
  return {};
}

namespace detail {

error_code write_file_durably(const fs::path& target, std::span<const std::uint8_t> bytes,
                              const fs::path& temp, const AfterStep& after_step) {
  const auto step = [&after_step](WriteStep done) {
    return after_step ? after_step(done) : error_code{};
  };
  // A temp left by an interrupted write, or a link planted under its name, is removed rather
  // than written through.
  if (auto ec = remove_file(temp)) {
    return ec;
  }
  UniqueFd fd(open_new_file(temp));
  if (fd.get() < 0) {
    return last_system_error();
  }
  const auto fail = [&temp](error_code ec) {
    (void)remove_file(temp);
    return ec;
  };
  if (auto ec = step(WriteStep::temp_created)) {
    return fail(ec);
  }
  if (auto ec = write_all_to(fd.get(), bytes)) {
    return fail(ec);
  }
  if (auto ec = step(WriteStep::content_written)) {
    return fail(ec);
  }
  if (auto ec = sync_fd(fd.get())) {
    return fail(ec);
  }
  if (auto ec = step(WriteStep::content_synced)) {
    return fail(ec);
  }
  if (::close(fd.release()) != 0) {
    return fail(last_system_error());
  }
  if (auto ec = step(WriteStep::temp_closed)) {
    return fail(ec);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return fail(last_system_error());
  }
  if (auto ec = step(WriteStep::renamed)) {
    return ec;
  }
  if (auto ec = sync_folder(folder_of(target))) {
    return ec;
  }
  return step(WriteStep::folder_synced);
}

error_code move_by_link(const fs::path& from, const fs::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    return last_system_error();
  }
  if (::unlink(from.c_str()) != 0) {
    return last_system_error();
  }
  return {};
}

}  // namespace detail
}  // namespace qm::platform
