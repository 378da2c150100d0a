/*
 * Tests load_or_create_identity and write_identity_file on a real file system with a file-keyed
 * DataProtection. The cases cover first start and reload, refusal to create beside traces of an
 * earlier account, and leftovers of interrupted writes that do not block creation. They also check
 * that unusable files stay untouched, that links and NUL paths are refused, and that rotation
 * keeps one previous copy. The storage helpers return an error that is falsy on success, so
 * ASSERT_FALSE checks that they worked.
 */
#include "identity/identity_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace qm::identity {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// lstat reports a link itself rather than its target; masking with 07777 keeps the permission,
// setuid, setgid and sticky bits and drops the file type.
unsigned permissions_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class IdentityFileTest : public ::testing::Test {
 protected:
  IdentityFileTest()
      : protection_(
            platform::DataProtection::with_key_file(temp_.path() / "key" / "master.key").value()),
        data_(temp_.path() / "data" / "Quillmoor"),
        identity_path_(data_ / kIdentityFileName) {}

  [[nodiscard]] fs::path sibling(std::string_view extension) const {
    return identity_sibling(identity_path_, extension);
  }

  void write_sealed(const fs::path& path, std::span<const std::uint8_t> plain) {
    // create_private_directories returns an error that is empty on success.
    ASSERT_FALSE(platform::create_private_directories(path.parent_path()));
    write_bytes(path, protection_.seal(plain).value());
  }

  testing::TempFolder temp_;
  platform::DataProtection protection_;
  fs::path data_;
  fs::path identity_path_;
};

TEST_F(IdentityFileTest, FirstStartCreatesPrivateFileThatLaterStartsLoad) {
  auto created = load_or_create_identity(identity_path_, protection_);
  ASSERT_TRUE(created) << created.error().message();

  // The folder is owner-only (0700) and the file owner read-write only (0600).
  EXPECT_EQ(permissions_of(data_), 0700u);
  EXPECT_EQ(permissions_of(identity_path_), 0600u);
  const auto plain = protection_.unseal(read_bytes(identity_path_)).value();
  EXPECT_TRUE(std::ranges::equal(plain.span(), created->secret_key()));
  EXPECT_FALSE(fs::exists(sibling(kCreatePendingExtension)));

  const auto file_before = read_bytes(identity_path_);
  auto loaded = load_or_create_identity(identity_path_, protection_);
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->account_id(), created->account_id());
  // Loading does not rewrite the file, so its bytes are unchanged.
  EXPECT_EQ(read_bytes(identity_path_), file_before);
}

// With the previous key gone missing, a fresh key would silently replace the account.
TEST_F(IdentityFileTest, RefusesToCreateNextToTracesOfAnEarlierAccount) {
  // Each trace is tried alone and removed afterwards, so any one trace is enough to block
  // creation.
  for (const auto extension : {kImportLockExtension, kImportPendingExtension, kPreviousExtension}) {
    SCOPED_TRACE(std::string(extension));
    ASSERT_FALSE(platform::create_private_directories(data_));
    write_bytes(sibling(extension), bytes_of("trace"));

    auto result = load_or_create_identity(identity_path_, protection_);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), IdentityErrorKind::invalid_identity);
    // Nothing was created in place of the missing identity.
    EXPECT_FALSE(fs::exists(identity_path_));
    fs::remove(sibling(extension));
  }
  // A dangling link is a trace too: its name is taken.
  fs::create_symlink(temp_.path() / "nowhere", sibling(kPreviousExtension));
  auto result = load_or_create_identity(identity_path_, protection_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), IdentityErrorKind::invalid_identity);
}

// Neither a rotation stopped before its rename nor a first start stopped mid-write marks an
// account: the next start creates the identity.
TEST_F(IdentityFileTest, LeftoversOfInterruptedWritesDoNotBlockCreation) {
  ASSERT_FALSE(platform::create_private_directories(data_));
  // The plaintext is 32 bytes, the size an identity key has inside its file.
  const auto sealed = protection_.seal(bytes_of("0123456789abcdef0123456789abcdef")).value();
  write_bytes(sibling(kPreviousPendingExtension), sealed);
  write_bytes(sibling(kCreatePendingExtension),
              std::span(sealed).first(sealed.size() / 2));  // a crash in the first write

  auto created = load_or_create_identity(identity_path_, protection_);

  ASSERT_TRUE(created) << created.error().message();
  // The half-written pending file from the interrupted create does not survive a successful
  // create.
  EXPECT_FALSE(fs::exists(sibling(kCreatePendingExtension)));
  auto loaded = load_or_create_identity(identity_path_, protection_);
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->account_id(), created->account_id());
}

TEST_F(IdentityFileTest, UnusableIdentityFileFailsAndStaysUntouched) {
  const auto other_user =
      platform::DataProtection::with_key_file(temp_.path() / "other" / "master.key").value();
  const std::vector<std::uint8_t> key_bytes(32, 0x5a);
  struct Case {
    std::string name;
    std::vector<std::uint8_t> content;
    IdentityErrorKind expected;
  };
  // Unsealing failures are protection errors and a wrong plaintext size is invalid_identity; the
  // oversized case is raw bytes that would fail to unseal yet expects invalid_identity, so the
  // size limit is checked before unsealing.
  const std::vector<Case> cases = {
      {"sealed by another user", other_user.seal(key_bytes).value(), IdentityErrorKind::protection},
      {"not sealed at all", key_bytes, IdentityErrorKind::protection},
      {"empty", {}, IdentityErrorKind::protection},
      {"31 bytes inside", protection_.seal(std::span(key_bytes).first(31)).value(),
       IdentityErrorKind::invalid_identity},
      {"33 bytes inside", protection_.seal(std::vector<std::uint8_t>(33, 1)).value(),
       IdentityErrorKind::invalid_identity},
      {"far too large", std::vector<std::uint8_t>(kMaxIdentityFileBytes + 1, 7),
       IdentityErrorKind::invalid_identity},
  };
  ASSERT_FALSE(platform::create_private_directories(data_));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(identity_path_, c.content);

    auto result = load_or_create_identity(identity_path_, protection_);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), c.expected);
    // A failed load leaves the file byte for byte as it was.
    EXPECT_EQ(read_bytes(identity_path_), c.content);
  }
}

TEST_F(IdentityFileTest, StorageFailuresAreIoErrors) {
  // A link is never followed, even to a valid identity file.
  const fs::path elsewhere = temp_.path() / "elsewhere.dpapi";
  // The target holds a validly sealed 32-byte key, so the failure comes from the link alone.
  write_sealed(elsewhere, std::vector<std::uint8_t>(32, 3));
  ASSERT_FALSE(platform::create_private_directories(data_));
  fs::create_symlink(elsewhere, identity_path_);
  auto through_link = load_or_create_identity(identity_path_, protection_);
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().kind(), IdentityErrorKind::io);

  const fs::path with_nul = data_ / std::string("identity\0.dpapi", 15);
  auto nul = load_or_create_identity(with_nul, protection_);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().message(), "Identity storage: NUL in identity path");
  // The name cut short at the NUL was not created.
  EXPECT_FALSE(fs::exists(data_ / "identity"));
}

TEST_F(IdentityFileTest, RotationKeepsTheReplacedContent) {
  ASSERT_FALSE(platform::create_private_directories(data_));
  // Each install writes through a fresh pending file; previous_content is the content the caller
  // passes in as the current file, or nullopt when no file is expected.
  const auto install = [this](std::optional<std::vector<std::uint8_t>> previous,
                              std::string_view next) {
    const auto next_bytes = bytes_of(next);
    auto temp = platform::NewFile::create(sibling(kImportPendingExtension)).value();
    std::optional<std::span<const std::uint8_t>> previous_span;
    if (previous) {
      previous_span = *previous;
    }
    return write_identity_file({.previous_content = previous_span,
                                .sealed_content = next_bytes,
                                .identity_path = identity_path_,
                                .temp_file = std::move(temp)});
  };

  ASSERT_FALSE(install(std::nullopt, "first"));
  EXPECT_EQ(read_bytes(identity_path_), bytes_of("first"));
  // With no previous content, nothing is kept.
  EXPECT_FALSE(fs::exists(sibling(kPreviousExtension)));

  ASSERT_FALSE(install(read_bytes(identity_path_), "second"));
  ASSERT_FALSE(install(read_bytes(identity_path_), "third"));

  EXPECT_EQ(read_bytes(identity_path_), bytes_of("third"));
  // Only one level is kept: after "third" the previous file holds "second", and "first" is gone.
  EXPECT_EQ(read_bytes(sibling(kPreviousExtension)), bytes_of("second"));
  // The kept copy gets the same 0600 mode.
  EXPECT_EQ(permissions_of(sibling(kPreviousExtension)), 0600u);
  EXPECT_FALSE(fs::exists(sibling(kPreviousPendingExtension)));
  EXPECT_FALSE(fs::exists(sibling(kImportPendingExtension)));

  // Without previous content the install never replaces a file that appeared meanwhile.
  EXPECT_TRUE(install(std::nullopt, "fourth"));
  // The refused install left the current file as it was.
  EXPECT_EQ(read_bytes(identity_path_), bytes_of("third"));
}

}  // namespace
}  // namespace qm::identity
