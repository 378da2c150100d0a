/*
 * Exports the identity's 32-byte seed as a password-encrypted backup blob, and imports such a blob
 * as the account's identity. The blob opens with a header: the 8-byte prefix, then the random
 * salt, then the nonce. After the header comes the XChaCha20-Poly1305 ciphertext of the seed, and
 * the header bytes are its associated data, so any change to them fails decryption. Import takes
 * three steps in order. It decrypts the seed, then seals it with the user's data protection and
 * proves the sealed copy unseals to the same seed. Only then, holding identity.import.lock, does
 * it install the sealed copy through write_identity_file.
 */
#include "identity/backup.h"

#include <sodium.h>

#include <algorithm>
#include <boost/throw_exception.hpp>
#include <stdexcept>
#include <utility>

#include "identity/identity_file.h"
#include "identity_path.h"
#include "platform/files.h"
#include "sodium_init.h"

namespace qm::identity {
namespace {

namespace fs = std::filesystem;

// These tie the backup format's sizes to libsodium's cipher and key derivation, so a mismatch
// stops the build instead of misreading blobs.
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == kBackupNonceBytes);
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == kBackupKeyBytes);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == kBackupTagBytes);

// The salt starts right after the 8-byte prefix and the nonce right after the salt. The ciphertext
// is the 32-byte seed plus the 16-byte Poly1305 tag, 48 bytes.
constexpr std::size_t kSaltOffset = 8;
constexpr std::size_t kNonceOffset = kSaltOffset + kBackupSaltBytes;
constexpr std::size_t kCiphertextBytes = kSecretKeyBytes + kBackupTagBytes;

// "QMBK" and the version as one 8-byte unit, so an unknown version is refused like a foreign file.
constexpr std::array<std::uint8_t, kSaltOffset> kBackupPrefix = {
    'Q',
    'M',
    'B',
    'K',
    static_cast<std::uint8_t>(kBackupVersion),
    static_cast<std::uint8_t>(kBackupVersion >> 8),
    static_cast<std::uint8_t>(kBackupVersion >> 16),
    static_cast<std::uint8_t>(kBackupVersion >> 24),
};

// Holds identity.import.lock for one import and deletes it at the end, whatever the outcome.
class ImportLock {
 public:
  // Takes over a lock file that was just created. It is not copyable, so exactly one object
  // removes the file.
  explicit ImportLock(platform::NewFile file) noexcept : file_(std::move(file)) {}
  ImportLock(const ImportLock&) = delete;
  ImportLock& operator=(const ImportLock&) = delete;
  // Failures of close and remove are ignored so the destructor cannot throw. A leftover lock file
  // makes create_identity refuse to make a new key.
  ~ImportLock() {
    (void)file_.close();
    (void)platform::remove_file(file_.path());
  }

 private:
  platform::NewFile file_;
};

}  // namespace

// Keeps the identity error so that message() can append its text.
BackupError BackupError::identity_protection(const IdentityError& error) noexcept {
  BackupError backup_error(BackupErrorKind::identity_protection);
  backup_error.identity_error_ = error;
  return backup_error;
}

// Keeps the operating-system or platform cause for message().
BackupError BackupError::storage(error_code cause) noexcept {
  BackupError backup_error(BackupErrorKind::storage);
  backup_error.cause_ = cause;
  return backup_error;
}

std::string BackupError::message() const {
  switch (kind_) {
    case BackupErrorKind::password_length:
      return "Use a backup password of 12\u20131024 characters";
    case BackupErrorKind::invalid_backup:
      return "Invalid backup, unsupported version, wrong password, or damaged data";
    case BackupErrorKind::key_derivation:
      return "Key derivation failed";
    case BackupErrorKind::identity_protection:
      // Without a stored identity error the text ends after the colon.
      return "Identity protection failed: " +
             (identity_error_ ? identity_error_->message() : std::string());
    case BackupErrorKind::storage:
      return "Identity storage: " + platform::error_text(cause_);
  }
  // Reached only for a kind value outside the enumerators.
  return "Unknown backup error";
}

void throw_exception_from_error(const BackupError& error, const boost::source_location& location) {
  boost::throw_exception(std::runtime_error(error.message()), location);
}

// Each byte outside 0x80 to 0xBF counts as one code point. So "é" (0xC3 0xA9) counts once, and a
// stray continuation byte counts not at all.
bool is_backup_password_length_valid(std::string_view password) noexcept {
  // Every code point has exactly one byte that is not a UTF-8 continuation byte (10xxxxxx).
  const auto code_points =
      static_cast<std::size_t>(std::count_if(password.begin(), password.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      }));
  return code_points >= kMinBackupPasswordCodePoints && code_points <= kMaxBackupPasswordCodePoints;
}

// The header is filled first (prefix, then salt and nonce), and the seed is encrypted under it. A
// failed key derivation returns its error unchanged: password_length or key_derivation.
BackupResult<BackupBlob> export_backup_blob(const Identity& identity, std::string_view password) {
  ensure_sodium();
  BackupBlob blob{};
  std::copy(kBackupPrefix.begin(), kBackupPrefix.end(), blob.begin());
  // Salt and nonce are adjacent, so one call draws both.
  randombytes_buf(blob.data() + kSaltOffset, kBackupSaltBytes + kBackupNonceBytes);

  auto key = derive_backup_key(password, BackupSalt(blob.data() + kSaltOffset, kBackupSaltBytes));
  if (!key) {
    return key.error();
  }
  unsigned long long ciphertext_bytes = 0;
  const auto secret_key = identity.secret_key();
  // The header is both the associated data and the source of the nonce. A failure or an unexpected
  // length is reported as invalid_backup.
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(
          blob.data() + kBackupHeaderBytes, &ciphertext_bytes, secret_key.data(), secret_key.size(),
          blob.data(), kBackupHeaderBytes, nullptr, blob.data() + kNonceOffset, key->data()) != 0 ||
      ciphertext_bytes != kCiphertextBytes) {
    return BackupError(BackupErrorKind::invalid_backup);
  }
  return blob;
}

BackupResult<Identity> import_backup(std::span<const std::uint8_t> content,
                                     std::string_view password, const fs::path& identity_path,
                                     const platform::DataProtection& protection) {
  // The size and prefix checks come before the slow password derivation. A blob of another version
  // has another prefix and is refused here.
  if (content.size() != kBackupFileBytes ||
      !std::equal(kBackupPrefix.begin(), kBackupPrefix.end(), content.begin())) {
    return BackupError(BackupErrorKind::invalid_backup);
  }
  auto key =
      derive_backup_key(password, BackupSalt(content.data() + kSaltOffset, kBackupSaltBytes));
  if (!key) {
    return key.error();
  }
  platform::SecretBytes secret_key(kSecretKeyBytes);
  unsigned long long secret_key_bytes = 0;
  // The output buffer holds exactly one key: a ciphertext of another length cannot be a backup.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          secret_key.data(), &secret_key_bytes, nullptr, content.data() + kBackupHeaderBytes,
          kCiphertextBytes, content.data(), kBackupHeaderBytes, content.data() + kNonceOffset,
          key->data()) != 0 ||
      secret_key_bytes != kSecretKeyBytes) {
    return BackupError(BackupErrorKind::invalid_backup);
  }
  // The derived key is wiped as soon as decryption no longer needs it.
  key->wipe();
  Identity identity =
      Identity::from_secret_key(std::span<const std::uint8_t, kSecretKeyBytes>(secret_key.span()));

  // The seed is sealed for this user before any file is touched, so a protection failure leaves
  // storage unchanged.
  auto sealed = dpapi_protect(secret_key.span(), Protect::yes, protection);
  if (!sealed) {
    return BackupError::identity_protection(sealed.error());
  }
  // Prove the sealed key reads back before anything is written.
  auto unsealed = dpapi_protect(sealed->span(), Protect::no, protection);
  if (!unsealed) {
    return BackupError::identity_protection(unsealed.error());
  }
  // A round trip that does not give back the same 32 bytes is refused, and nothing is written.
  if (unsealed->size() != kSecretKeyBytes ||
      sodium_memcmp(unsealed->data(), secret_key.data(), kSecretKeyBytes) != 0) {
    return BackupError(BackupErrorKind::invalid_backup);
  }
  secret_key.wipe();
  unsealed->wipe();

  // Storage work starts only after the key has been proven to read back.
  if (auto ec = check_identity_path(identity_path)) {
    return BackupError::storage(ec);
  }
  if (identity_path.has_parent_path()) {
    if (auto ec = platform::create_private_directories(identity_path.parent_path())) {
      return BackupError::storage(ec);
    }
  }
  // The lock exists from before the current file is read until the function returns. It marks an
  // import in progress, which create_identity treats as damage if the identity file is missing.
  auto lock_file = platform::NewFile::create(identity_sibling(identity_path, kImportLockExtension));
  if (!lock_file) {
    return BackupError::storage(lock_file.error());
  }
  const ImportLock lock(std::move(*lock_file));

  // A missing identity file is allowed: the import then installs a first file with nothing kept as
  // previous. Any other read failure, including an oversized file, aborts before writing.
  auto previous = platform::read_file(identity_path, kMaxIdentityFileBytes);
  if (!previous && previous.error() != boost::system::errc::no_such_file_or_directory) {
    return BackupError::storage(previous.error());
  }
  const fs::path pending_path = identity_sibling(identity_path, kImportPendingExtension);
  auto pending = platform::NewFile::create(pending_path);
  if (!pending) {
    return BackupError::storage(pending.error());
  }
  std::optional<std::span<const std::uint8_t>> previous_content;
  if (previous) {
    previous_content = *previous;
  }
  // On failure only the pending file is removed here; the lock goes when `lock` is destroyed.
  if (auto ec = write_identity_file({.previous_content = previous_content,
                                     .sealed_content = sealed->span(),
                                     .identity_path = identity_path,
                                     .temp_file = std::move(*pending)})) {
    (void)platform::remove_file(pending_path);
    return BackupError::storage(ec);
  }
  // The identity was built from the decrypted seed before sealing, so it matches the sealed copy
  // just written.
  return identity;
}

}  // namespace qm::identity
