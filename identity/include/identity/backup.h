#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "identity/identity.h"
#include "identity/identity_error.h"
#include "platform/data_protection.h"
#include "platform/secret_bytes.h"

namespace qm::identity {

// Backup file layout: magic "QMBK", format version (u32 little-endian), Argon2id salt,
// XChaCha20-Poly1305 nonce, then the encrypted secret key and its tag. The whole header is the
// cipher's associated data, so none of it can be changed unnoticed.
inline constexpr std::size_t kBackupSaltBytes = 16;
inline constexpr std::size_t kBackupNonceBytes = 24;
inline constexpr std::size_t kBackupHeaderBytes = 8 + kBackupSaltBytes + kBackupNonceBytes;
inline constexpr std::size_t kBackupTagBytes = 16;
inline constexpr std::size_t kBackupFileBytes =
    kBackupHeaderBytes + kSecretKeyBytes + kBackupTagBytes;
inline constexpr std::uint32_t kBackupVersion = 1;

// Argon2id v0x13 cost: 19,456 KiB of memory, 2 passes, 1 lane.
inline constexpr std::size_t kBackupKdfMemoryKib = 19'456;
inline constexpr std::uint64_t kBackupKdfPasses = 2;
inline constexpr std::size_t kBackupKeyBytes = 32;

// Password length in Unicode code points, both ends allowed.
inline constexpr std::size_t kMinBackupPasswordCodePoints = 12;
inline constexpr std::size_t kMaxBackupPasswordCodePoints = 1'024;

using BackupBlob = std::array<std::uint8_t, kBackupFileBytes>;
using BackupSalt = std::span<const std::uint8_t, kBackupSaltBytes>;

enum class BackupErrorKind {
  password_length,
  invalid_backup,  // damaged or foreign file, other version, or wrong password
  key_derivation,
  identity_protection,  // identity_error() tells how
  storage,              // cause() tells how
};

// Why an export or import failed. message() is the text the user sees; it never contains the
// password or key material.
class BackupError {
 public:
  // Only for result types that need a default; never returned.
  BackupError() noexcept = default;
  explicit BackupError(BackupErrorKind kind) noexcept : kind_(kind) {}

  [[nodiscard]] static BackupError identity_protection(const IdentityError& error) noexcept;
  [[nodiscard]] static BackupError storage(error_code cause) noexcept;

  [[nodiscard]] BackupErrorKind kind() const noexcept { return kind_; }
  [[nodiscard]] const std::optional<IdentityError>& identity_error() const noexcept {
    return identity_error_;
  }
  [[nodiscard]] error_code cause() const noexcept { return cause_; }
  [[nodiscard]] std::string message() const;

 private:
  BackupErrorKind kind_ = BackupErrorKind::invalid_backup;
  std::optional<IdentityError> identity_error_;
  error_code cause_;
};

template <class T>
using BackupResult = boost::system::result<T, BackupError>;

// Called by BackupResult::value() on an error: reading a value that is not there is a bug.
[[noreturn]] void throw_exception_from_error(const BackupError& error,
                                             const boost::source_location& location);

// Whether the password has 12 to 1,024 code points. `password` is UTF-8.
[[nodiscard]] bool is_backup_password_length_valid(std::string_view password) noexcept;

// The 32-byte backup key. Takes noticeable time and ~19 MiB: keep it off the UI thread.
[[nodiscard]] BackupResult<platform::SecretBytes> derive_backup_key(std::string_view password,
                                                                    BackupSalt salt);

// The content of a backup file for `identity`; a fresh salt and nonce every time.
[[nodiscard]] BackupResult<BackupBlob> export_backup_blob(const Identity& identity,
                                                          std::string_view password);

// Decrypts a backup and installs it as the identity file at `identity_path`, keeping the
// replaced one as identity.previous.dpapi. Nothing is written unless the backup decrypts and
// its sealed key reads back. Two imports exclude each other through identity.import.lock.
[[nodiscard]] BackupResult<Identity> import_backup(std::span<const std::uint8_t> content,
                                                   std::string_view password,
                                                   const std::filesystem::path& identity_path,
                                                   const platform::DataProtection& protection);

}  // namespace qm::identity
