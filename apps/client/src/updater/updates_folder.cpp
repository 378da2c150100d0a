/*
 * Keeps the updater's files in one folder that is locked against other instances and reached
 * through its open descriptor, refusing a symbolic link at each name before use. lock_updates
 * checks, creates and opens the folder and takes the lock, yielding the UpdatesFolder that every
 * other call needs. Reads are capped, and saves go through a temporary sibling that is renamed
 * into place. The installer is hashed in fixed chunks; before it runs, it is first copied into a
 * sealed memory file, and that copy is what gets checked.
 */
#include "client/src/updater/updates_folder.h"

#include <algorithm>
#include <array>

#include "identity/sha256.h"
#include "readers/hex.h"

namespace qm::client::updater {
namespace {

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::error_code;

constexpr char kNoAccess[] = "Нет доступа к папке обновлений";
constexpr char kCannotCreate[] = "Не удалось создать папку обновлений";
constexpr char kCannotOpen[] = "Не удалось открыть папку обновлений";
constexpr char kLockHeld[] = "Другая проверка обновлений уже выполняется";
constexpr char kCannotRead[] = "Не удалось прочитать файлы обновления";
constexpr char kBadSize[] = "Файл обновления имеет недопустимый размер";
constexpr char kCannotSave[] = "Не удалось сохранить данные обновления";
constexpr char kCannotFinishSave[] = "Не удалось завершить сохранение обновления";
constexpr char kBadInstallerSize[] = "Недопустимый размер установщика";
constexpr char kCannotVerifyInstaller[] = "Не удалось проверить установщик";
constexpr char kInstallerTooLong[] = "Размер установщика не совпадает с подписанным";
constexpr char kInstallerTampered[] = "Установщик повреждён или подменён; запуск запрещён";

// Read size for hashing the installer, so memory use stays fixed however large the file is.
constexpr std::size_t kInstallerChunkBytes = 65536;

// Zero is refused, and the top is kMaxInstallerBytes, which also bounds the sealed copy's size + 1
// cap.
bool installer_size_allowed(const identity::ReleaseManifest& manifest) {
  return manifest.size_bytes >= 1 && manifest.size_bytes <= identity::kMaxInstallerBytes;
}

// Opening with O_NOFOLLOW refuses a link that was put in place after the name was checked.
bool is_link_refusal(const error_code& error) {
  return error == boost::system::errc::too_many_symbolic_link_levels;
}

UpdateResult<void> check_kind(const platform::Result<EntryKind>& kind) {
  if (!kind) {
    return update_error(kNoAccess);
  }
  if (*kind == EntryKind::symbolic_link) {
    return update_error(kLinksRefusedText);
  }
  return {};
}

// "history.json" saves through "history.next".
std::string temporary_name(std::string_view name) {
  // A name without a dot keeps all of it: rfind gives npos, so "update" would save through
  // "update.next".
  return std::string(name.substr(0, name.rfind('.'))) + ".next";
}

// Only a lock that someone holds means another check runs; any other failure (a file that
// cannot be opened, a lock the system refuses) is the folder's.
std::string lock_failure_text(const error_code& error) {
  if (error == platform::errc::lock_held) {
    return kLockHeld;
  }
  return is_link_refusal(error) ? kLinksRefusedText : kCannotOpen;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

UpdateResult<void> check_update_folder(const fs::path& folder) {
  return check_kind(platform::entry_kind(folder));
}

UpdateResult<void> check_update_folder(const UpdatesFolder& updates, std::string_view name) {
  return check_kind(updates.folder().entry_kind(name));
}

UpdateResult<UpdatesFolder> lock_updates(const fs::path& folder) {
  return lock_updates_with(folder, [](const platform::Folder& opened, std::string_view name) {
    return platform::FileLock::try_acquire(opened, name);
  });
}

UpdateResult<UpdatesFolder> lock_updates_with(const fs::path& folder, const AcquireLock& acquire) {
  // The link check comes before create_private_directories, so a link in place of the folder is
  // refused rather than followed; a missing folder passes and is created next.
  if (auto checked = check_update_folder(folder); !checked) {
    return checked.error();
  }
  if (platform::create_private_directories(folder)) {
    return kCannotCreate;
  }
  auto opened = platform::Folder::open(folder);
  if (!opened) {
    return is_link_refusal(opened.error()) ? kLinksRefusedText : kCannotOpen;
  }
  // The lock file's name is checked as well, before acquire opens or creates it.
  if (auto checked = check_kind(opened->entry_kind(kLockFile)); !checked) {
    return checked.error();
  }
  auto lock = acquire(*opened, kLockFile);
  if (!lock) {
    return lock_failure_text(lock.error());
  }
  // The lock now lives inside UpdatesFolder and is released only when that object is destroyed.
  return UpdatesFolder(folder, std::move(*opened), std::move(*lock));
}

UpdateResult<std::vector<std::uint8_t>> read_update_file(const UpdatesFolder& updates,
                                                         std::string_view name,
                                                         std::size_t cap_bytes) {
  if (auto checked = check_update_folder(updates, name); !checked) {
    return checked.error();
  }
  auto bytes = updates.folder().read_file(name, cap_bytes);
  if (!bytes) {
    // A file larger than cap_bytes is reported as a bad size rather than as a read failure.
    if (bytes.error() == platform::errc::file_too_large) {
      return kBadSize;
    }
    return is_link_refusal(bytes.error()) ? kLinksRefusedText : kCannotRead;
  }
  return std::move(*bytes);
}

UpdateResult<void> save_update_file(const UpdatesFolder& updates, std::string_view name,
                                    std::span<const std::uint8_t> bytes) {
  const std::string temporary = temporary_name(name);
  // Both the target and its temporary sibling are checked, since the save writes one and renames
  // onto the other.
  for (std::string_view checked_name : {name, std::string_view(temporary)}) {
    if (auto checked = check_update_folder(updates, checked_name); !checked) {
      return checked;
    }
  }
  auto file = updates.folder().create_or_truncate(temporary);
  if (!file) {
    return update_error(is_link_refusal(file.error()) ? kLinksRefusedText : kCannotSave);
  }
  // Write, flush and close run in that order and stop at the first failure, leaving the sibling
  // behind; the rename below happens only once the data is flushed.
  if (file->write_all(bytes) || file->sync() || file->close()) {
    return update_error(kCannotSave);
  }
  if (updates.folder().rename(temporary, name)) {
    return update_error(kCannotFinishSave);
  }
  return {};
}

UpdateResult<void> save_pending_update(const UpdatesFolder& updates,
                                       std::span<const std::uint8_t> manifest,
                                       std::span<const std::uint8_t> signature) {
  if (auto saved = save_update_file(updates, kPendingManifestFile, manifest); !saved) {
    return saved;
  }
  return save_update_file(updates, kPendingSignatureFile, signature);
}

platform::Result<platform::File> create_installer_download(const UpdatesFolder& updates) {
  // The installer is started from this file once it is renamed, so it must be executable.
  return updates.folder().create_or_truncate(kInstallerDownloadFile, 0700);
}

error_code rename_installer_download(const UpdatesFolder& updates) {
  return updates.folder().rename(kInstallerDownloadFile, kInstallerFile);
}

UpdateResult<void> verify_installer(platform::File& installer,
                                    const identity::ReleaseManifest& manifest) {
  if (!installer_size_allowed(manifest)) {
    return update_error(kBadInstallerSize);
  }
  identity::Sha256 hash;
  std::uint64_t count = 0;
  std::vector<std::uint8_t> chunk(kInstallerChunkBytes);
  for (;;) {
    auto got = installer.read_some(chunk);
    if (!got) {
      return update_error(kCannotVerifyInstaller);
    }
    // A read of zero bytes is the end of the file; a read error stops the loop earlier with no
    // verdict on the content.
    if (*got == 0) {
      break;
    }
    hash.update(std::span(chunk).first(*got));
    count += *got;
    // This is checked after each chunk, so reading stops at most one chunk past the signed size.
    // With size_bytes 100 and 101 bytes on disk, the first read gives 101 and fails here.
    if (count > manifest.size_bytes) {
      return update_error(kInstallerTooLong);
    }
  }
  // The manifest's digest is lowered so that its letters may be of either case; the text from
  // to_hex is compared as it comes.
  std::string expected = manifest.sha256;
  std::ranges::transform(expected, expected.begin(), ascii_lower);
  // A file shorter than signed and a wrong digest both give the same text.
  if (count < manifest.size_bytes || readers::to_hex(hash.finish()) != expected) {
    return update_error(kInstallerTampered);
  }
  return {};
}

UpdateResult<platform::File> seal_verified_installer(platform::File& installer,
                                                     const identity::ReleaseManifest& manifest) {
  // Checked first, so the copy's cap below is at most kMaxInstallerBytes + 1.
  if (!installer_size_allowed(manifest)) {
    return update_error<platform::File>(kBadInstallerSize);
  }
  // One byte past the signed size is enough to tell a longer file; more would only fill memory.
  auto copy = platform::sealed_copy(installer, manifest.size_bytes + 1);
  if (!copy) {
    return update_error<platform::File>(kCannotVerifyInstaller);
  }
  // The sealed copy is verified rather than the file on disk, so what passed is what runs.
  if (auto verified = verify_installer(*copy, manifest); !verified) {
    return update_error<platform::File>(verified.error());
  }
  return std::move(*copy);
}

}  // namespace qm::client::updater
