#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/errc.h"

namespace qm::platform {

// Files this program creates are private to the user (0600), folders 0700. No function here
// follows a symbolic link in the last path component, and every descriptor is close-on-exec.

// Reads a whole regular file. A file longer than max_bytes fails with errc::file_too_large;
// a missing file fails with errc::no_such_file_or_directory of the system category.
[[nodiscard]] Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path,
                                                          std::size_t max_bytes);

// Creates the folder and its missing parents (new ones 0700).
[[nodiscard]] error_code create_private_directories(const std::filesystem::path& folder);

// A file created with "create new" semantics: fails with EEXIST when the name exists,
// including a dangling symbolic link.
class NewFile {
 public:
  [[nodiscard]] static Result<NewFile> create(const std::filesystem::path& path);
  // As create, and the file stays locked until it is closed or its process ends, so that
  // remove_abandoned_files (below) can tell it from a file whose writer is gone. Fails with ENOENT
  // when such a removal took the new name before the lock: draw another name and try again.
  [[nodiscard]] static Result<NewFile> create_locked(const std::filesystem::path& path);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();  // closes without flushing; the file stays

  [[nodiscard]] error_code write_all(std::span<const std::uint8_t> bytes);
  // Flushes the content to the disk, and the folder, so that the new name survives a crash too.
  [[nodiscard]] error_code sync();
  [[nodiscard]] error_code close();
  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

 private:
  NewFile(int fd, std::filesystem::path path) noexcept;
  int fd_ = -1;
  std::filesystem::path path_;
};

// Removes the regular files of `folder` whose names `is_candidate` accepts and that no process
// holds locked: temporaries made by NewFile::create_locked whose writer ended or was killed before
// it moved them into place. A file still being written stays, and so does one that cannot be
// looked at; nothing is reported.
void remove_abandoned_files(const std::filesystem::path& folder,
                            const std::function<bool(std::string_view)>& is_candidate);

// Writes bytes to `temp` (replacing a stale one), flushes and closes it, renames it over `target`
// and flushes the folder, so `target` holds either its old or its new content after a crash.
[[nodiscard]] error_code write_file_durably(const std::filesystem::path& target,
                                            std::span<const std::uint8_t> bytes,
                                            const std::filesystem::path& temp);

enum class Replace { no, yes };

// Renames `from` to `to` and flushes the folder. With Replace::no an existing `to` is never
// overwritten (EEXIST).
[[nodiscard]] error_code move_file_durably(const std::filesystem::path& from,
                                           const std::filesystem::path& to, Replace replace);

// Removes a file; a missing file is not an error.
error_code remove_file(const std::filesystem::path& path);

// What a name is, without following a symbolic link.
enum class EntryKind { missing, regular_file, folder, symbolic_link, other };

// The kind of the last path component; an error only when it cannot be told (not for a missing
// name).
[[nodiscard]] Result<EntryKind> entry_kind(const std::filesystem::path& path);

class File;

// A copy of an open file in memory, from where the file stands to its end or to `max_bytes`,
// whichever comes first, standing at its start, with the file's permission bits. The copy is
// sealed: nobody, this process included, can change its bytes or its size any more, so what is read
// from it is what start_process runs from it. The bytes move inside the kernel, never through our
// memory.
[[nodiscard]] Result<File> sealed_copy(File& source, std::uint64_t max_bytes);

// An open file, closed when destroyed.
class File {
 public:
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();  // closes without flushing

  // Reads up to buffer.size() bytes; 0 at the end of the file.
  [[nodiscard]] Result<std::size_t> read_some(std::span<std::uint8_t> buffer);
  [[nodiscard]] error_code write_all(std::span<const std::uint8_t> bytes);
  // Flushes the content (not the folder's entry) to the disk.
  [[nodiscard]] error_code sync();
  [[nodiscard]] error_code close();

  // For the platform layers that use the open file itself (start_process).
  [[nodiscard]] int descriptor() const noexcept { return fd_; }

 private:
  friend class Folder;
  friend Result<File> sealed_copy(File& source, std::uint64_t max_bytes);
  explicit File(int fd) noexcept;
  int fd_ = -1;
};

// A folder held open. Its functions take single names inside it, never paths, and resolve them
// from the open descriptor: once open, a link swapped in for the folder's path, or for a folder
// above it, cannot redirect them. A symbolic link under a name fails with ELOOP (of the system
// category) where a file is opened; it is never followed.
class Folder {
 public:
  // An existing folder; a symbolic link in its place fails with ELOOP.
  [[nodiscard]] static Result<Folder> open(const std::filesystem::path& path);

  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  [[nodiscard]] Result<EntryKind> entry_kind(std::string_view name) const;

  // As read_file, for a name in this folder.
  [[nodiscard]] Result<std::vector<std::uint8_t>> read_file(std::string_view name,
                                                            std::size_t max_bytes) const;

  // A regular file opened for reading; anything else fails with errc::not_a_regular_file.
  [[nodiscard]] Result<File> open_for_reading(std::string_view name) const;

  // Creates the file or truncates an existing one, and gives it `mode` in both cases.
  [[nodiscard]] Result<File> create_or_truncate(std::string_view name, unsigned mode = 0600) const;

  // Renames `from` over `to`, replacing a file there, then flushes the folder. The flush is best
  // effort: once the rename has happened it is not undone, so only a failed rename is an error.
  [[nodiscard]] error_code rename(std::string_view from, std::string_view to) const;

  // For the platform layers that open names under it (FileLock).
  [[nodiscard]] int descriptor() const noexcept { return fd_; }

 private:
  explicit Folder(int fd) noexcept;
  int fd_ = -1;
};

}  // namespace qm::platform
