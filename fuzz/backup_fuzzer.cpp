// The backup import on any file and password. Input: the password, a line feed, then the file.
// Argon2id is replaced here, and only here, by a keyed hash of the same shape (this file's
// derive_backup_key is linked in place of the library's own), so that a backup decrypts in
// microseconds. An import either installs an identity file that loads as the imported identity,
// or leaves the folder empty; an exported backup imports as the identity it was made from.
#include <sodium.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "identity/backup.h"
#include "identity/identity_file.h"
#include "platform/data_protection.h"
#include "platform/files.h"
#include "property.h"
#include "scratch_folder.h"

namespace qm::identity {

BackupResult<platform::SecretBytes> derive_backup_key(std::string_view password, BackupSalt salt) {
  if (!is_backup_password_length_valid(password)) {
    return BackupError(BackupErrorKind::password_length);
  }
  platform::SecretBytes key(kBackupKeyBytes);
  crypto_generichash(key.data(), key.size(),
                     reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                     salt.data(), salt.size());
  return key;
}

}  // namespace qm::identity

namespace {

using namespace qm::identity;

const qm::platform::DataProtection& protection() {
  static const auto key = [] {
    QM_FUZZ_CHECK(sodium_init() >= 0);
    static const qm::fuzz::ScratchFolder folder;
    const std::vector<std::uint8_t> bytes(32, 0xA5);
    QM_FUZZ_CHECK(!qm::platform::write_file_durably(folder.path() / "master.key", bytes,
                                                    folder.path() / "master.key.pending"));
    return qm::platform::DataProtection::with_key_file(folder.path() / "master.key").value();
  }();
  return key;
}

// Imports into an empty folder; gives the public key of what was installed.
std::optional<PublicKey> import_into_empty_folder(std::span<const std::uint8_t> content,
                                                  std::string_view password) {
  const qm::fuzz::ScratchFolder folder;
  const auto path = folder.path() / kIdentityFileName;
  const auto imported = import_backup(content, password, path, protection());
  if (!imported) {
    QM_FUZZ_CHECK(folder.names().empty());
    return std::nullopt;
  }
  QM_FUZZ_CHECK(folder.names() == std::vector<std::string>{std::string(kIdentityFileName)});
  const auto loaded = load_or_create_identity(path, protection());
  QM_FUZZ_CHECK(loaded && loaded->public_key() == imported->public_key());
  return imported->public_key();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto line_end = input.find('\n');
  if (line_end == std::string_view::npos) return 0;
  const std::string_view password = input.substr(0, line_end);
  const std::span<const std::uint8_t> content(data + line_end + 1, size - line_end - 1);
  (void)import_into_empty_folder(content, password);

  // The file's first bytes as a key, exported and imported again with the same password.
  if (content.size() < kSecretKeyBytes) return 0;
  const auto identity = Identity::from_secret_key(
      std::span<const std::uint8_t, kSecretKeyBytes>(content.data(), kSecretKeyBytes));
  const auto blob = export_backup_blob(identity, password);
  QM_FUZZ_CHECK(blob.has_value() == is_backup_password_length_valid(password));
  if (!blob) return 0;
  QM_FUZZ_CHECK(import_into_empty_folder(*blob, password) == identity.public_key());
  // One changed byte anywhere, header included, and the backup is refused.
  auto damaged = *blob;
  damaged[content[0] % damaged.size()] ^= 0x01;
  QM_FUZZ_CHECK(!import_into_empty_folder(damaged, password).has_value());
  return 0;
}
