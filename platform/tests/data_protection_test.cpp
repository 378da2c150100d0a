/*
 * Checks DataProtection, which seals bytes with a 32-byte key loaded from a key file or created in
 * it. Each test gets a fresh TempFolder, and protection() loads or creates the key at key_file()
 * inside it. The tests cover: the round trip and the sealed size, detection of any flipped byte,
 * truncated or extended input, a foreign key, an unknown version byte, and refusal of malformed
 * key files without replacing them. They also cover forked processes that race to create the key,
 * removal of only abandoned key temporaries, and the default location under XDG_CONFIG_HOME.
 */
#include "platform/data_protection.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/testing/temp_folder.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::permissions_of;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// Sealing adds 41 bytes, so 32 bytes of plaintext seal to 73.
constexpr std::size_t kSealOverheadBytes = 1 + 24 + 16;  // version, nonce, tag

// Copies the secret's bytes so EXPECT_EQ can compare them with a plain vector.
std::vector<std::uint8_t> to_vector(const SecretBytes& secret) {
  return {secret.span().begin(), secret.span().end()};
}

// A child process, killed and reaped at the latest when the test ends.
class KilledAtTheEnd {
 public:
  explicit KilledAtTheEnd(pid_t pid) : pid_(pid) {}
  KilledAtTheEnd(const KilledAtTheEnd&) = delete;
  KilledAtTheEnd& operator=(const KilledAtTheEnd&) = delete;
  ~KilledAtTheEnd() { kill(); }

  // The call can be repeated: pid_ becomes -1 after the first kill, and waitpid reaps the child so
  // it leaves no zombie.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

class DataProtectionTest : public ::testing::Test {
 protected:
  [[nodiscard]] fs::path key_file() const {
    return folder_ / "config" / "quillmoor" / "master.key";
  }

  // The streamed message is built only when the check fails, so error() is read only on a failed
  // result.
  [[nodiscard]] DataProtection protection() const {
    auto result = DataProtection::with_key_file(key_file());
    EXPECT_TRUE(result) << result.error().message();
    return std::move(result).value();
  }

  TempFolder folder_;
};

TEST_F(DataProtectionTest, SealedDataUnsealsWithTheSameKey) {
  const DataProtection sealer = protection();
  // A newly created key is a 32-byte file, readable only by its owner, inside an owner-only
  // folder.
  EXPECT_EQ(permissions_of(key_file()), 0600u);
  EXPECT_EQ(permissions_of(key_file().parent_path()), 0700u);
  EXPECT_EQ(fs::file_size(key_file()), 32u);

  // A second instance loads the key the first one created.
  const DataProtection unsealer = protection();
  // The sizes include an empty plaintext, which still seals to 41 bytes.
  for (const std::size_t size : {0u, 1u, 32u, 1000u}) {
    const std::vector<std::uint8_t> plain(size, 0x5a);
    auto sealed = sealer.seal(plain);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->size(), size + kSealOverheadBytes);
    auto again = sealer.seal(plain);
    ASSERT_TRUE(again);
    EXPECT_NE(*sealed, *again) << "every seal draws a new nonce";

    auto unsealed = unsealer.unseal(*sealed);
    ASSERT_TRUE(unsealed) << unsealed.error().message();
    EXPECT_EQ(to_vector(*unsealed), plain);
  }
}

TEST_F(DataProtectionTest, AnyChangedByteIsDetected) {
  const DataProtection protection = this->protection();
  const std::vector<std::uint8_t> plain(32, 0x11);
  auto sealed = protection.seal(plain);
  ASSERT_TRUE(sealed);

  // Header (version, nonce), ciphertext and tag alike.
  for (std::size_t position = 0; position < sealed->size(); ++position) {
    std::vector<std::uint8_t> altered = *sealed;
    altered[position] ^= 0x01;
    auto unsealed = protection.unseal(altered);
    ASSERT_FALSE(unsealed) << "byte " << position;
    EXPECT_EQ(unsealed.error(), position == 0 ? errc::unknown_format : errc::unseal_failed)
        << "byte " << position;
  }
}

TEST_F(DataProtectionTest, TruncatedOrExtendedDataIsRefused) {
  const DataProtection protection = this->protection();
  auto sealed = protection.seal(bytes_of("thirty-two bytes of secret key.."));
  ASSERT_TRUE(sealed);

  // Every prefix fails with unseal_failed, from 0 bytes up to 72. This includes the empty prefix,
  // which has no version byte to read, and prefixes whose version byte is intact.
  for (std::size_t size = 0; size < sealed->size(); ++size) {
    auto unsealed = protection.unseal(std::span(*sealed).first(size));
    ASSERT_FALSE(unsealed) << size << " bytes";
    EXPECT_EQ(unsealed.error(), errc::unseal_failed) << size << " bytes";
  }
  std::vector<std::uint8_t> extended = *sealed;
  // A single extra trailing byte is refused as well, so the length must match exactly.
  extended.push_back(0);
  auto unsealed = protection.unseal(extended);
  ASSERT_FALSE(unsealed);
  EXPECT_EQ(unsealed.error(), errc::unseal_failed);
}

TEST_F(DataProtectionTest, AnotherKeyCannotUnseal) {
  auto sealed = protection().seal(bytes_of("secret"));
  ASSERT_TRUE(sealed);
  // A key file in another folder is created fresh, so it holds a different key.
  auto other = DataProtection::with_key_file(folder_ / "other-user" / "master.key");
  ASSERT_TRUE(other);

  auto unsealed = other->unseal(*sealed);
  ASSERT_FALSE(unsealed);
  EXPECT_EQ(unsealed.error(), errc::unseal_failed);
}

TEST_F(DataProtectionTest, UnknownVersionIsReportedAsSuch) {
  auto sealed = protection().seal(bytes_of("secret"));
  ASSERT_TRUE(sealed);
  (*sealed)[0] = 2;

  // A second protection() loads the same key, so only the version byte changed, and it is reported
  // as unknown_format.
  auto unsealed = protection().unseal(*sealed);
  ASSERT_FALSE(unsealed);
  EXPECT_EQ(unsealed.error(), errc::unknown_format);
}

// Replacing a damaged key would make every sealed secret unreadable for good.
TEST_F(DataProtectionTest, WrongSizeKeyFileIsRefusedAndKept) {
  fs::create_directories(key_file().parent_path());
  // Sizes on both sides of 32, and 0, are each refused with invalid_key_file, and the file's
  // content is left byte for byte.
  for (const std::size_t size : {0u, 31u, 33u, 64u}) {
    const std::string content(size, 'k');
    write_text(key_file(), content);

    auto result = DataProtection::with_key_file(key_file());
    ASSERT_FALSE(result) << size << " bytes";
    EXPECT_EQ(result.error(), errc::invalid_key_file) << size << " bytes";
    EXPECT_EQ(read_text(key_file()), content) << size << " bytes";
  }
}

// Processes that start together agree on one key, and no temporary key file stays behind.
TEST_F(DataProtectionTest, ConcurrentFirstUseCreatesOneKey) {
  // Each child exits with _exit, so it returns no test results of its own and runs no exit
  // handlers inherited from the parent.
  constexpr int kProcesses = 4;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto own = DataProtection::with_key_file(key_file());
      auto sealed =
          own ? own->seal(bytes_of("shared")) : Result<std::vector<std::uint8_t>>(own.error());
      const fs::path blob = folder_ / ("blob-" + std::to_string(i));
      const bool written =
          sealed && !write_file_durably(blob, *sealed, fs::path(blob) += ".pending");
      ::_exit(written ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // Loaded after every child has exited: each blob unsealing with this key proves all four used
  // one key.
  const DataProtection protection = this->protection();
  for (int i = 0; i < kProcesses; ++i) {
    auto blob = read_file(folder_ / ("blob-" + std::to_string(i)), 1024);
    ASSERT_TRUE(blob);
    auto unsealed = protection.unseal(*blob);
    ASSERT_TRUE(unsealed) << "blob " << i;
    EXPECT_EQ(to_vector(*unsealed), bytes_of("shared"));
  }
  // Only master.key may remain; a temporary left by any racing process would raise the count.
  const auto entries =
      std::distance(fs::directory_iterator(key_file().parent_path()), fs::directory_iterator{});
  EXPECT_EQ(entries, 1);
}

// A process killed while it wrote a new key leaves its temporary behind: the next start removes
// it, but never the temporary another process is writing at that moment, nor another's files.
TEST_F(DataProtectionTest, AStartRemovesOnlyAbandonedKeyTemporaries) {
  const fs::path folder = key_file().parent_path();
  fs::create_directories(folder);
  const auto sibling = [&](const char* suffix) { return fs::path(key_file()) += suffix; };
  // Abandoned names are the key name, a dot, 16 lowercase hex digits and .new. The names that must
  // be kept differ by case, digit count, an extra suffix or the base name.
  const std::vector<fs::path> abandoned = {sibling(".0123456789abcdef.new"),
                                           sibling(".fedcba9876543210.new")};
  // One abandoned file holds a full-size key and the other is empty; both must go whatever they
  // contain.
  write_text(abandoned[0], std::string(32, 'k'));
  write_text(abandoned[1], "");
  const std::vector<fs::path> unrelated = {
      sibling(".backup"), sibling(".0123456789ABCDEF.new"), sibling(".0123456789abcde.new"),
      sibling(".0123456789abcdef.new.old"), folder / "other.key.0123456789abcdef.new"};
  for (const auto& path : unrelated) write_text(path, "keep");

  // A writer that runs on: it holds its temporary until the test kills it.
  const fs::path in_flight = sibling(".00000000000000ff.new");
  // The pipe makes the parent wait until the child holds its locked temporary.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    auto file = NewFile::create_locked(in_flight);
    const char made = file ? 'y' : 'n';
    (void)::write(ready[1], &made, 1);
    ::pause();
    ::_exit(0);
  }
  // Kills and reaps the writer even when an ASSERT below returns early.
  KilledAtTheEnd writer(pid);
  char made = 0;
  ASSERT_EQ(::read(ready[0], &made, 1), 1);
  ASSERT_EQ(made, 'y');

  (void)protection();
  for (const auto& path : abandoned) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : unrelated) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(in_flight));

  // Once the writer dies, its lock is released, so the next start treats the temporary as
  // abandoned and removes it. The key stays 32 bytes.
  writer.kill();
  ::close(ready[0]);
  ::close(ready[1]);
  (void)protection();
  EXPECT_FALSE(fs::exists(in_flight));
  EXPECT_EQ(read_file(key_file(), 64)->size(), 32u);
}

TEST_F(DataProtectionTest, CurrentUserKeyLivesInTheConfigFolder) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_value = saved ? saved : "";
  ASSERT_EQ(::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1), 0);

  auto result = DataProtection::for_current_user();
  // The environment is restored right after the call, before any ASSERT can return, so later tests
  // see the old value.
  saved ? ::setenv("XDG_CONFIG_HOME", saved_value.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");

  ASSERT_TRUE(result) << result.error().message();
  EXPECT_TRUE(fs::is_regular_file(key_file()));
  auto sealed = result->seal(bytes_of("secret"));
  ASSERT_TRUE(sealed);
  // The key created through XDG_CONFIG_HOME is the same file key_file() names.
  EXPECT_TRUE(protection().unseal(*sealed));
}

}  // namespace
}  // namespace qm::platform
