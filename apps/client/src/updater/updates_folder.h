#pragma once

#include <boost/system/result.hpp>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "identity/release_manifest.h"
#include "platform/file_lock.h"
#include "platform/files.h"

namespace qm::client::updater {

// Every failure of the updater is one sentence for the status line.
template <class T>
using UpdateResult = boost::system::result<T, std::string>;

// The failure with `text`, for value types that a text would convert to as well (bool, string).
template <class T = void>
[[nodiscard]] UpdateResult<T> update_error(std::string text) {
  return UpdateResult<T>(boost::system::in_place_error, std::move(text));
}

// Refusal of a symbolic link where the updater expects its folder or one of its files.
inline constexpr char kLinksRefusedText[] = "Ссылки в папке обновлений не разрешены";

// The data folder's subfolder for the updater's files.
inline constexpr char kUpdatesFolderName[] = "updates";

inline constexpr char kLockFile[] = "update.lock";
inline constexpr char kHistoryFile[] = "history.json";
inline constexpr char kPendingManifestFile[] = "pending-manifest.json";
inline constexpr char kPendingSignatureFile[] = "pending-signature.hex";
inline constexpr char kInstallerDownloadFile[] = "Quillmoor-Setup.part";
inline constexpr char kInstallerFile[] = "Quillmoor-Setup.run";

inline constexpr std::size_t kHistoryCapBytes = 1024;
inline constexpr std::size_t kPendingManifestCapBytes = identity::kMaxManifestBytes;
inline constexpr std::size_t kPendingSignatureCapBytes = 256;

// The updates folder with the update lock held. Every file of the updater is reached through the
// folder's open descriptor, so a link put in place of `updates` after it was opened cannot
// redirect the work; a link in place of a file in it is refused, never followed. Other
// instances of the program are locked out until this object is destroyed.
class UpdatesFolder {
 public:
  // `lock` is the lock on the folder's update.lock.
  UpdatesFolder(std::filesystem::path path, platform::Folder folder, platform::FileLock lock)
      : path_(std::move(path)), folder_(std::move(folder)), lock_(std::move(lock)) {}

  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
  [[nodiscard]] const platform::Folder& folder() const noexcept { return folder_; }

 private:
  std::filesystem::path path_;
  platform::Folder folder_;
  platform::FileLock lock_;
};

// Refuses a symbolic link in place of the folder; a missing folder passes.
[[nodiscard]] UpdateResult<void> check_update_folder(const std::filesystem::path& folder);
// The same for a name in the locked folder; a missing file passes (the caller creates or expects
// it).
[[nodiscard]] UpdateResult<void> check_update_folder(const UpdatesFolder& updates,
                                                     std::string_view name);

// Creates the folder (0700) and its missing parents, and takes the update lock without waiting.
// Blocks: runs on the blocking pool.
[[nodiscard]] UpdateResult<UpdatesFolder> lock_updates(const std::filesystem::path& folder);

using AcquireLock =
    std::function<platform::Result<platform::FileLock>(const platform::Folder&, std::string_view)>;
// lock_updates with the lock taken by `acquire`, so tests can make it fail.
[[nodiscard]] UpdateResult<UpdatesFolder> lock_updates_with(const std::filesystem::path& folder,
                                                            const AcquireLock& acquire);

// The whole file, at most `cap_bytes` of it; an empty file is read as empty.
[[nodiscard]] UpdateResult<std::vector<std::uint8_t>> read_update_file(const UpdatesFolder& updates,
                                                                       std::string_view name,
                                                                       std::size_t cap_bytes);

// The durable save: the bytes go to a temporary sibling (the name with its extension replaced by
// "next"), which is flushed, closed and moved over the target. The target holds its old or its
// new content whatever fails; the sibling stays after a failure and the next save truncates it.
[[nodiscard]] UpdateResult<void> save_update_file(const UpdatesFolder& updates,
                                                  std::string_view name,
                                                  std::span<const std::uint8_t> bytes);

// Saves the verified manifest, then its signature, byte for byte as the server sent them. A
// failed manifest save leaves the signature alone; a crash between the two leaves a pair whose
// signature check fails.
[[nodiscard]] UpdateResult<void> save_pending_update(const UpdatesFolder& updates,
                                                     std::span<const std::uint8_t> manifest,
                                                     std::span<const std::uint8_t> signature);

// The installer's download file, empty and executable by its owner only (0700).
[[nodiscard]] platform::Result<platform::File> create_installer_download(
    const UpdatesFolder& updates);

// Moves the finished download over the installer, replacing it.
[[nodiscard]] platform::error_code rename_installer_download(const UpdatesFolder& updates);

// Reads the installer from where the file stands (its start, for a fresh one) to its end and
// checks its size and SHA-256 against the manifest. Reading stops as soon as the file is longer
// than signed.
[[nodiscard]] UpdateResult<void> verify_installer(platform::File& installer,
                                                  const identity::ReleaseManifest& manifest);

// Copies the installer, from where the file stands, into a sealed memory file and verifies the
// copy as verify_installer does. The copy is what may run: writing the file on disk afterwards,
// even in place, cannot change it.
[[nodiscard]] UpdateResult<platform::File> seal_verified_installer(
    platform::File& installer, const identity::ReleaseManifest& manifest);

}  // namespace qm::client::updater
