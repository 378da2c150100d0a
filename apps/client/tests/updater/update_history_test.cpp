/*
 * Tests the update history and the rules built on it. write_history turns a History into compact
 * JSON with a fixed key order, and read_history parses it back strictly. check_update_version
 * compares a signed manifest's version, sequence and digest with the recorded History and returns
 * newer, not newer, or a refusal. prepare_update_history runs that check inside a locked updates
 * folder, saves an accepted manifest as the new history, and reports whether a matching installer
 * is already on disk. The fixture takes the lock once in its constructor, so every prepare and
 * load call in a test shares one UpdatesFolder.
 */
#include "client/src/updater/update_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "identity/sha256.h"
#include "platform/testing/temp_folder.h"
#include "readers/hex.h"

namespace qm::client::updater {
namespace {

namespace fs = std::filesystem;
using identity::ReleaseManifest;
using platform::testing::bytes_of;
using platform::testing::read_text;
using platform::testing::write_text;

// These error texts are compared verbatim, so any change to the updater's messages must be copied
// here; kRollback is also what prepare returns for a refused manifest.
constexpr char kRollback[] = "Устаревшее обновление отклонено: откат версии запрещён";
constexpr char kOlderOrChanged[] = "Устаревшее или изменённое обновление отклонено";
constexpr char kCorrupt[] = "История обновлений повреждена; автоматический сброс запрещён";
// The length is 64, the size of a hex SHA-256 digest. kDigestB differs from it, so a case can
// present the same version and sequence with a changed manifest.
const std::string kDigestA(64, 'a');
// These are the expected results of check_update_version: true for an accepted newer manifest,
// false for an accepted manifest that is not newer, and an error whose text names the refusal.
const UpdateResult<bool> kNewer = true;
const UpdateResult<bool> kNotNewer = false;
const UpdateResult<bool> kRefusedAsRollback = update_error<bool>(kRollback);
const UpdateResult<bool> kRefusedAsOlderOrChanged = update_error<bool>(kOlderOrChanged);
const std::string kDigestB(64, 'b');

// The value; a failure ends the test with its text.
template <class T>
T must(UpdateResult<T> result) {
  // Throwing inside a test body makes gtest report the error text, instead of the test
  // dereferencing an empty result.
  if (!result) throw std::runtime_error(result.error());
  return std::move(*result);
}

// Only version and sequence are set; the other fields keep their defaults, and the version rules
// below don't depend on them.
ReleaseManifest manifest_of(std::string version, std::uint64_t sequence) {
  ReleaseManifest manifest;
  manifest.version = std::move(version);
  manifest.sequence = sequence;
  return manifest;
}

TEST(UpdateHistory, WrittenByteExact) {
  // The written text has no spaces and keeps the key order sequence, version, manifest_sha256,
  // origin; the origin string is written exactly as given.
  const History history{5, "0.3.0", kDigestA, "https://xn--e1afmkfd.xn--p1ai"};
  EXPECT_EQ(must(write_history(history)), R"({"sequence":5,"version":"0.3.0","manifest_sha256":")" +
                                              kDigestA +
                                              R"(","origin":"https://xn--e1afmkfd.xn--p1ai"})");

  // Only the quotation mark, the backslash and control characters are escaped.
  const History odd{18446744073709551615u, "a\"b\\c/\b\t\n\f\r\x01\x1f\x7fé", "", ""};
  EXPECT_EQ(
      must(write_history(odd)),
      "{\"sequence\":18446744073709551615,\"version\":\"a\\\"b\\\\c/"
      "\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xC3\xA9\",\"manifest_sha256\":\"\",\"origin\":\"\"}");
  // Reading the escaped text gives back the original History field for field, so the escaping is
  // lossless.
  EXPECT_EQ(read_history(must(write_history(odd))), odd);

  // The two bytes are not valid UTF-8, and writing fails rather than producing a history that
  // could not be read back.
  EXPECT_EQ(write_history({1, "0.2.8", "\xC3\x28", ""}).error(),
            "Не удалось подготовить историю обновлений");
}

TEST(UpdateHistory, ReadAsStrictlyAsAManifest) {
  const History expected{5, "0.3.0", kDigestA, "https://updates.example.org"};
  // Leading and trailing white space, any key order, and a four-element array in field order all
  // read as the same History.
  const std::string valid[] = {
      must(write_history(expected)),
      R"( {"origin":"https://updates.example.org","manifest_sha256":")" + kDigestA +
          R"(","version":"0.3.0","sequence":5} )",
      R"([5,"0.3.0",")" + kDigestA + R"(","https://updates.example.org"])",
  };
  for (const auto& text : valid) {
    EXPECT_EQ(read_history(text), expected) << text;
  }
  // Each text is refused: an unknown key, a missing origin, a duplicate key, a three-element
  // array, a negative sequence, and a sequence given as a string.
  const std::string invalid[] = {
      R"({"sequence":5,"version":"","manifest_sha256":"","origin":"","extra":1})",
      R"({"sequence":5,"version":"","manifest_sha256":""})",
      R"({"sequence":5,"sequence":5,"version":"","manifest_sha256":""})",
      R"([5,"",""])",
      R"({"sequence":-1,"version":"","manifest_sha256":"","origin":""})",
      R"({"sequence":"5","version":"","manifest_sha256":"","origin":""})",
  };
  for (const auto& text : invalid) {
    EXPECT_FALSE(read_history(text)) << text;
  }
}

TEST(UpdateHistory, VersionAndRollbackRules) {
  // Against the empty history, the rows accept 0.2.7 as not newer, take 0.2.8 and 0.2.7+1 as
  // newer, and refuse 0.2.7-rc and 0.2.6 as rollbacks. So the application's own version sits at
  // 0.2.7 in this ordering.
  const History empty;
  const History recorded{5, "0.3.0", kDigestA, "https://updates.example.org"};
  const History unparsable{5, "zero", kDigestA, "https://updates.example.org"};
  // A hand-written history with sequence 0 counts as empty: its version is not parsed.
  const History zero{0, "garbage", kDigestA, ""};
  // Against `recorded` (sequence 5, version 0.3.0), the rows show: a lower sequence is a rollback
  // even with a higher version; a higher sequence with a lower version is refused; the same
  // sequence with the same digest is newer, but with another digest it is refused; a higher
  // sequence with a new digest passes. An unparsable recorded version is corruption.
  const struct {
    const char* version;
    std::uint64_t sequence;
    const std::string& digest;
    const History& history;
    const UpdateResult<bool>& expected;
  } cases[] = {
      {"0.2.7", 1, kDigestA, empty, kNotNewer},
      {"0.2.8", 1, kDigestA, empty, kNewer},
      {"0.2.7+1", 1, kDigestA, empty, kNewer},
      {"0.2.6", 9, kDigestA, empty, kRefusedAsRollback},
      {"0.2.6", 9, kDigestA, recorded, kRefusedAsRollback},
      {"0.4.0", 4, kDigestA, recorded, kRefusedAsRollback},
      {"0.2.9", 6, kDigestA, recorded, kRefusedAsOlderOrChanged},
      {"0.3.0", 5, kDigestA, recorded, kNewer},
      {"0.3.0", 5, kDigestB, recorded, kRefusedAsOlderOrChanged},
      {"0.3.0", 6, kDigestB, recorded, kNewer},
      {"0.3.0", 6, kDigestB, unparsable, update_error<bool>("История обновлений повреждена")},
      {"0.2.8", 1, kDigestB, zero, kNewer},
      {"0.2.7-rc", 1, kDigestA, empty, kRefusedAsRollback},
      {"latest", 1, kDigestA, empty, update_error<bool>("Некорректная версия обновления")},
  };
  // The version and sequence are streamed with each failure, because the rows have no names of
  // their own.
  for (const auto& c : cases) {
    EXPECT_EQ(check_update_version(manifest_of(c.version, c.sequence), c.digest, c.history),
              c.expected)
        << c.version << " #" << c.sequence;
  }
  // The fourth argument supplies the application version. "0.2" is refused as an invalid
  // application version before the manifest is judged.
  EXPECT_EQ(check_update_version(manifest_of("0.2.8", 1), kDigestA, empty, "0.2"),
            update_error<bool>("Некорректная версия приложения"));
}

class PrepareUpdateHistory : public ::testing::Test {
 protected:
  // The updates folder is locked before any test body runs; a failure throws, so no test runs
  // without the lock. The optional is filled only once the lock has succeeded.
  PrepareUpdateHistory() {
    auto locked = lock_updates(updates_);
    if (!locked) throw std::runtime_error(locked.error());
    locked_.emplace(std::move(*locked));
  }

  UpdateResult<PreparedUpdate> prepare(const ReleaseManifest& manifest,
                                       const std::string& digest = kDigestA) {
    // Every call records the same origin, which is why the stored histories below carry it.
    return prepare_update_history(*locked_, manifest, digest, "https://updates.example.org");
  }

  platform::testing::TempFolder temp_;
  // temp_ is declared earlier, so it is already constructed when this initializer runs.
  const fs::path updates_ = temp_ / "updates";
  std::optional<UpdatesFolder> locked_;
};

TEST_F(PrepareUpdateHistory, RecordsTheAcceptedManifestEvenWithoutAnUpdate) {
  // Sequence 1 with version 0.2.7 is accepted but not newer, and it is still written as the
  // history. No installer exists yet.
  auto prepared = prepare(manifest_of("0.2.7", 1));
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_FALSE(prepared->newer);
  EXPECT_FALSE(prepared->installer);
  EXPECT_EQ(read_text(updates_ / "history.json"),
            R"({"sequence":1,"version":"0.2.7","manifest_sha256":")" + kDigestA +
                R"(","origin":"https://updates.example.org"})");
  // The save goes through a .next sibling, and that sibling is gone once it has been moved into
  // place.
  EXPECT_FALSE(fs::exists(updates_ / "history.next"));
  EXPECT_EQ(must(load_update_history(*locked_)),
            (History{1, "0.2.7", kDigestA, "https://updates.example.org"}));

  // Version 0.2.8 with sequence 2 is newer. The installer stays empty because none is on disk.
  prepared = prepare(manifest_of("0.2.8", 2), kDigestB);
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_TRUE(prepared->newer);
  EXPECT_FALSE(prepared->installer);
  EXPECT_EQ(must(load_update_history(*locked_)).sequence, 2u);

  // A refused manifest leaves the history as it was.
  EXPECT_EQ(prepare(manifest_of("0.2.9", 1)).error(), kRollback);
  EXPECT_EQ(must(load_update_history(*locked_)).sequence, 2u);
}

TEST_F(PrepareUpdateHistory, DamagedHistoryStopsTheCheckAndStays) {
  // In order: 1025 bytes is over the history's size cap; an unknown fifth key and empty content
  // both read as corruption. In each case the file must survive byte for byte, because no
  // automatic reset is allowed.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(1025, ' '), "Файл обновления имеет недопустимый размер"},
      {R"({"sequence":1,"version":"0.2.7","manifest_sha256":"","origin":"","fifth":0})", kCorrupt},
      {"", kCorrupt},
  };
  for (const auto& [content, text] : cases) {
    write_text(updates_ / "history.json", content);
    EXPECT_EQ(prepare(manifest_of("0.2.8", 1)).error(), text);
    EXPECT_EQ(read_text(updates_ / "history.json"), content);
  }
  fs::remove(updates_ / "history.json");
  // Even a dangling link is refused as a link, not taken for a missing history.
  fs::create_symlink(temp_ / "nowhere", updates_ / "history.json");
  EXPECT_EQ(load_update_history(*locked_).error(), kLinksRefusedText);
}

TEST_F(PrepareUpdateHistory, ReturnsAnInstallerOnlyWhenItMatches) {
  const std::string content = "installer bytes";
  // The digest is computed from the bytes actually on disk, so the first prepare finds an exact
  // match.
  const std::string digest = readers::to_hex(identity::Sha256::of(bytes_of(content)));
  ReleaseManifest manifest = manifest_of("0.2.8", 3);
  manifest.size_bytes = content.size();
  manifest.sha256 = digest;
  write_text(updates_ / kInstallerFile, content);

  auto prepared = prepare(manifest);
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_EQ(prepared->installer, updates_ / kInstallerFile);

  // The text is 24 bytes, the same as size_bytes, so only the digest fails. The installer is
  // withheld, but the update still counts as newer: same version, sequence and history digest as
  // the first prepare.
  write_text(updates_ / kInstallerFile, "other bytes of same size");
  manifest.size_bytes = 24;
  prepared = prepare(manifest);
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_TRUE(prepared->newer);
  EXPECT_FALSE(prepared->installer);

  fs::remove(updates_ / kInstallerFile);
  // A directory in the installer's place cannot be opened as a file, and the failure is reported
  // as an access error rather than as an absent installer.
  fs::create_directory(updates_ / kInstallerFile);
  EXPECT_EQ(prepare(manifest).error(), "Нет доступа к подготовленному установщику");
}

}  // namespace
}  // namespace qm::client::updater
