/*
 * Tests backup export and import against a real DataProtection keyed by a temporary file. The
 * cases cover a fixed blob that decodes to its key and key derivation matched to an independent
 * Argon2id. They also cover a restore that keeps the replaced identity, refusal of damaged blobs,
 * password length in code points, leftover import files that block an import, and a NUL in the
 * path. The identity sits inside a data folder that must stay absent when an import fails before
 * writing.
 */
#include "identity/backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "identity/identity_file.h"
#include "test_support.h"

namespace qm::identity {
namespace {

namespace fs = std::filesystem;
using testing::from_hex;
using testing::read_bytes;
using testing::write_bytes;

// Made with an independent Argon2id and XChaCha20-Poly1305 implementation: salt 10..1f,
// nonce 40..57, the RFC 8032 test 1 seed as the key, this password.
constexpr std::string_view kVectorPassword = "пароль-для-копии";
// 96 bytes, laid out as the damage cases below assume: magic 0..3, version 4..7, salt 8..23, nonce
// 24..47, ciphertext 48..79, tag 80..95.
constexpr std::string_view kVectorBackup =
    "514d424b01000000101112131415161718191a1b1c1d1e1f404142434445464748494a4b4c4d4e4f5051525354"
    "55565765a8ca6ec484d2d006461b19630aae2d663e22b18e070d3f406af93f5bdf4260613df2e7d9f1435b48d9"
    "cb2213d2d94c";
constexpr std::string_view kVectorSeed =
    "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";

constexpr std::string_view kPassword = "correct horse battery staple";

std::string repeat(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += unit;
  }
  return text;
}

class BackupTest : public ::testing::Test {
 protected:
  BackupTest()
      : protection_(
            platform::DataProtection::with_key_file(temp_.path() / "key" / "master.key").value()),
        data_(temp_.path() / "data"),
        identity_path_(data_ / kIdentityFileName) {}

  [[nodiscard]] fs::path sibling(std::string_view extension) const {
    return identity_sibling(identity_path_, extension);
  }

  // Decrypts a written file with the fixture's protection, so checks compare plaintext key bytes.
  [[nodiscard]] std::vector<std::uint8_t> unsealed(const fs::path& path) const {
    const auto plain = protection_.unseal(read_bytes(path)).value();
    return {plain.span().begin(), plain.span().end()};
  }

  testing::TempFolder temp_;
  platform::DataProtection protection_;
  fs::path data_;
  fs::path identity_path_;
};

TEST_F(BackupTest, KnownBackupFileDecodesToItsKey) {
  // The data folder does not exist yet, so the import has to create it.
  auto restored =
      import_backup(from_hex(kVectorBackup), kVectorPassword, identity_path_, protection_);

  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_TRUE(std::ranges::equal(restored->secret_key(), from_hex(kVectorSeed)));
  // No earlier identity: installed by a rename, nothing to keep.
  EXPECT_EQ(unsealed(identity_path_), from_hex(kVectorSeed));
  EXPECT_FALSE(fs::exists(sibling(kPreviousExtension)));
  EXPECT_FALSE(fs::exists(sibling(kImportLockExtension)));
  EXPECT_FALSE(fs::exists(sibling(kImportPendingExtension)));
}

TEST_F(BackupTest, KeyDerivationMatchesIndependentArgon2id) {
  const std::string_view salt = "0123456789abcdef";
  // The 16 ASCII characters of salt serve directly as its raw bytes.
  auto key = derive_backup_key(
      "password1234",
      BackupSalt(reinterpret_cast<const std::uint8_t*>(salt.data()), kBackupSaltBytes));
  ASSERT_TRUE(key);
  EXPECT_TRUE(std::ranges::equal(
      key->span(), from_hex("b565ddbed36a8af91868de4735886ade96cae7fe17648cf98dbf26cd66fe9a81")));
}

TEST_F(BackupTest, RestoreReplacesCurrentIdentityAndKeepsIt) {
  auto current = load_or_create_identity(identity_path_, protection_);
  ASSERT_TRUE(current);
  const auto current_file = read_bytes(identity_path_);
  const Identity exported = Identity::generate();

  auto blob = export_backup_blob(exported, kPassword);
  ASSERT_TRUE(blob) << blob.error().message();
  auto second_blob = export_backup_blob(exported, kPassword);
  ASSERT_TRUE(second_blob);
  // Fresh salt and nonce: nothing but the header prefix repeats.
  EXPECT_FALSE(std::equal(blob->begin() + 8, blob->end(), second_blob->begin() + 8));

  auto restored = import_backup(*blob, kPassword, identity_path_, protection_);

  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(restored->account_id(), exported.account_id());
  // The previous sibling holds the replaced file byte for byte.
  EXPECT_EQ(read_bytes(sibling(kPreviousExtension)), current_file);
  EXPECT_FALSE(fs::exists(sibling(kImportLockExtension)));
  EXPECT_FALSE(fs::exists(sibling(kImportPendingExtension)));
  EXPECT_FALSE(fs::exists(sibling(kPreviousPendingExtension)));
  auto reloaded = load_or_create_identity(identity_path_, protection_);
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(reloaded->account_id(), exported.account_id());
}

TEST_F(BackupTest, DamagedOrForeignBackupsAreInvalid) {
  const auto valid = from_hex(kVectorBackup);
  // Each case flips one bit of the valid blob, and the byte offset places that bit in the field
  // the case name states.
  const auto flipped = [&valid](std::size_t byte, int bit) {
    auto copy = valid;
    copy[byte] ^= static_cast<std::uint8_t>(1 << bit);
    return copy;
  };
  const auto with_version_2 = [&valid] {
    auto copy = valid;
    copy[4] = 2;
    return copy;
  };
  struct Case {
    std::string name;
    std::vector<std::uint8_t> content;
    std::string_view password = kVectorPassword;
  };
  // Every case must fail with the same kind and message, so the result never tells a wrong
  // password from damage or an unknown version.
  const std::vector<Case> cases = {
      {"wrong password", valid, kPassword},
      {"95 bytes", {valid.begin(), valid.end() - 1}},
      {"97 bytes",
       [&valid] {
         auto longer = valid;
         longer.push_back(0);
         return longer;
       }()},
      {"empty", {}},
      {"wrong magic", flipped(0, 1)},
      {"version 2", with_version_2()},
      {"bit in version", flipped(7, 7)},
      {"bit in salt", flipped(15, 0)},
      {"bit in nonce", flipped(47, 3)},
      {"bit in ciphertext", flipped(48, 5)},
      {"bit in tag", flipped(95, 7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = import_backup(c.content, c.password, identity_path_, protection_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), BackupErrorKind::invalid_backup);
    EXPECT_EQ(result.error().message(),
              "Invalid backup, unsupported version, wrong password, or damaged data");
  }
  // No failed import created even the data folder.
  EXPECT_FALSE(fs::exists(data_));
}

// The limits count Unicode code points, not bytes.
TEST_F(BackupTest, PasswordLengthIsCountedInCodePoints) {
  const std::string cyrillic = "ж";  // 2 bytes
  const std::string emoji = "😀";     // 4 bytes
  struct Case {
    std::string name;
    std::string password;
    bool accepted;
  };
  // Bounds are 12 to 1024 code points: 11 emoji are 44 bytes yet refused, while 1024 emoji are
  // 4096 bytes yet accepted.
  const std::vector<Case> cases = {
      {"11 ASCII", repeat("a", 11), false},
      {"12 ASCII", repeat("a", 12), true},
      {"11 Cyrillic", repeat(cyrillic, 11), false},
      {"12 Cyrillic", repeat(cyrillic, 12), true},
      {"11 emoji", repeat(emoji, 11), false},
      {"1024 emoji", repeat(emoji, 1024), true},
      {"1025 ASCII", repeat("a", 1025), false},
      {"1025 Cyrillic", repeat(cyrillic, 1025), false},
  };
  const std::array<std::uint8_t, kBackupSaltBytes> salt{};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_backup_password_length_valid(c.password), c.accepted);
    // derive_backup_key enforces the same bounds, so deriving directly does not get round the
    // length check.
    auto key = derive_backup_key(c.password, salt);
    if (c.accepted) {
      EXPECT_TRUE(key);
    } else {
      ASSERT_FALSE(key);
      EXPECT_EQ(key.error().message(), "Use a backup password of 12–1024 characters");
    }
  }

  // Export refuses a short password with its own kind, password_length.
  auto refused_export = export_backup_blob(Identity::generate(), repeat("a", 11));
  ASSERT_FALSE(refused_export);
  EXPECT_EQ(refused_export.error().kind(), BackupErrorKind::password_length);
}

TEST_F(BackupTest, ImportLeftoversBlockTheImportAndStay) {
  auto current = load_or_create_identity(identity_path_, protection_);
  ASSERT_TRUE(current);
  const auto current_file = read_bytes(identity_path_);
  const auto backup = from_hex(kVectorBackup);

  // Either leftover makes the import fail with EEXIST as a storage error, and the leftover stays
  // in place.
  for (const auto extension : {kImportLockExtension, kImportPendingExtension}) {
    SCOPED_TRACE(std::string(extension));
    write_bytes(sibling(extension), std::vector<std::uint8_t>{});

    auto result = import_backup(backup, kVectorPassword, identity_path_, protection_);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), BackupErrorKind::storage);
    EXPECT_EQ(result.error().message(), "Identity storage: File exists (os error 17)");
    EXPECT_TRUE(fs::exists(sibling(extension)));
    // The current identity stays as it was, and no previous copy is made.
    EXPECT_EQ(read_bytes(identity_path_), current_file);
    EXPECT_FALSE(fs::exists(sibling(kPreviousExtension)));
    fs::remove(sibling(extension));
  }
  // The failed imports released the lock they took.
  EXPECT_FALSE(fs::exists(sibling(kImportLockExtension)));
}

TEST_F(BackupTest, ImportIntoPathWithNulIsRefused) {
  // The length argument keeps the embedded NUL; the const char* constructor alone would stop at
  // it.
  auto result = import_backup(from_hex(kVectorBackup), kVectorPassword,
                              data_ / std::string("identity\0.dpapi", 15), protection_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Identity storage: NUL in identity path");
  // The path is refused before the data folder is created.
  EXPECT_FALSE(fs::exists(data_));
}

TEST(BackupErrorText, WrapsTheIdentityError) {
  EXPECT_EQ(BackupError(BackupErrorKind::key_derivation).message(), "Key derivation failed");
  // The identity error's text is appended after the backup prefix.
  EXPECT_EQ(
      BackupError::identity_protection(IdentityError(IdentityErrorKind::protection)).message(),
      "Identity protection failed: Windows user-profile encryption failed");
}

}  // namespace
}  // namespace qm::identity
