// The backup key derivation alone in its file: a harness that must decrypt backups by the
// thousand links a fast stand-in in its place, and everything else of the backup stays the same.
#include <sodium.h>

#include "identity/backup.h"
#include "sodium_init.h"

namespace qm::identity {

static_assert(crypto_pwhash_argon2id_SALTBYTES == kBackupSaltBytes);

BackupResult<platform::SecretBytes> derive_backup_key(std::string_view password, BackupSalt salt) {
  if (!is_backup_password_length_valid(password)) {
    return BackupError(BackupErrorKind::password_length);
  }
  ensure_sodium();
  platform::SecretBytes key(kBackupKeyBytes);
  if (crypto_pwhash(key.data(), key.size(), password.data(), password.size(), salt.data(),
                    kBackupKdfPasses, kBackupKdfMemoryKib * 1024,
                    crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return BackupError(BackupErrorKind::key_derivation);
  }
  return key;
}

}  // namespace qm::identity
