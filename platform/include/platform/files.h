#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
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

}  // namespace qm::platform
