/*
 * Tests the platform file layer against real temporary folders. It covers durable replacement of a
 * file through a temp name, exclusive creation of private files, capped reads that accept only
 * regular files, moves with and without replacement, and private folder creation. It also covers
 * operations relative to an opened Folder handle that refuse symbolic links. Durable writes are
 * also driven through detail::write_file_durably with a hook that fails one chosen step, so each
 * interruption point is checked for what it leaves on disk. Each test or case builds its own
 * TempFolder, so tests share no files.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "durable_write.h"
#include "platform/testing/temp_folder.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;
using detail::WriteStep;
using testing::bytes_of;
using testing::permissions_of;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// The error the hook returns at the chosen step; the write must hand back this very code, so a
// different failure inside the write would not pass unnoticed.
const error_code kInjected = boost::system::errc::make_error_code(boost::system::errc::io_error);

// Whatever step fails, the target holds its old or its new content in full, and no temp stays.
TEST(DurableWrite, InterruptionLeavesOldOrNewFile) {
  // One interruption: the step whose hook fails, whether a target existed before the write, and
  // what read_text should find afterwards ("<missing>" when nothing is there).
  struct Case {
    WriteStep failing_step;
    bool target_existed;
    const char* expected_target;
  };
  // Failing at temp_closed or earlier leaves an existing target at "old", while failing at renamed
  // or folder_synced already shows "new", so the hook for a step runs after that step has taken
  // effect. Without a prior target, failing at temp_closed leaves no file under the name.
  const Case cases[] = {
      {WriteStep::temp_created, true, "old"},
      {WriteStep::content_written, true, "old"},
      {WriteStep::content_synced, true, "old"},
      {WriteStep::temp_closed, true, "old"},
      {WriteStep::renamed, true, "new"},
      {WriteStep::folder_synced, true, "new"},
      {WriteStep::temp_closed, false, "<missing>"},
      {WriteStep::renamed, false, "new"},
  };
  for (const Case& c : cases) {
    // All cases run in one test body, so each failure is labelled with the step's numeric value
    // and whether the write replaced or created the target.
    SCOPED_TRACE(::testing::Message() << "step " << static_cast<int>(c.failing_step)
                                      << (c.target_existed ? ", replacing" : ", creating"));
    // A fresh folder per case keeps a target or temp left by one case from shaping the next.
    TempFolder folder;
    const fs::path target = folder / "profile.json";
    const fs::path temp = folder / "profile.json.pending";
    if (c.target_existed) {
      write_text(target, "old");
    }

    // The hook returns kInjected only for the case's step and an empty error_code, meaning
    // success, for every other step.
    const auto fail_at = [&c](WriteStep step) {
      return step == c.failing_step ? kInjected : error_code{};
    };
    // Whatever step failed, the target must hold its full old or full new content and the temp
    // name must be gone.
    EXPECT_EQ(detail::write_file_durably(target, bytes_of("new"), temp, fail_at), kInjected);
    EXPECT_EQ(read_text(target), c.expected_target);
    EXPECT_FALSE(fs::exists(temp));
  }
}

// The old content is longer than "new", so reading exactly "new" shows the target was replaced
// rather than overwritten in place with trailing bytes left over.
TEST(DurableWrite, ReplacesTargetWithPrivateFile) {
  TempFolder folder;
  const fs::path target = folder / "profile.json";
  write_text(target, "old content that is longer");

  // An empty error_code converts to false, so ASSERT_FALSE and EXPECT_FALSE on these calls mean
  // success throughout.
  ASSERT_FALSE(write_file_durably(target, bytes_of("new"), folder / "profile.json.pending"));
  EXPECT_EQ(read_text(target), "new");
  EXPECT_EQ(permissions_of(target), 0600u);
  EXPECT_FALSE(fs::exists(folder / "profile.json.pending"));
}

// A stale temp is replaced, and a link planted under the temp's name is not written through.
TEST(DurableWrite, DoesNotWriteThroughPlantedTemp) {
  TempFolder folder;
  const fs::path victim = folder / "victim";
  write_text(victim, "keep");
  // The link sits under the temp's name and points at victim; a write that followed it would put
  // "link" into victim.
  fs::create_symlink(victim, folder / "invite.pending");

  ASSERT_FALSE(write_file_durably(folder / "incoming-invite.txt", bytes_of("link"),
                                  folder / "invite.pending"));
  // victim still reads "keep" while the target holds the new bytes, so the planted link was
  // replaced, not written through.
  EXPECT_EQ(read_text(victim), "keep");
  EXPECT_EQ(read_text(folder / "incoming-invite.txt"), "link");
}

TEST(DurableWrite, FailedRenameKeepsTargetAndRemovesTemp) {
  TempFolder folder;
  const fs::path target = folder / "busy";
  // A non-empty folder under the target name makes renaming a file onto it fail.
  fs::create_directories(target / "inside");

  // EXPECT_TRUE means an error came back; the folder and its content survive and the temp is
  // removed even on this failure.
  EXPECT_TRUE(write_file_durably(target, bytes_of("new"), folder / "busy.pending"));
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_FALSE(fs::exists(folder / "busy.pending"));
}

// create, write_all, sync and close each return an error_code that is empty on success; the
// created file must be owner-only, 0600.
TEST(NewFile, CreatesPrivateFileAndWritesIt) {
  TempFolder folder;
  auto file = NewFile::create(folder / "identity.dpapi");
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_FALSE(file->write_all(bytes_of("sealed")));
  EXPECT_FALSE(file->sync());
  EXPECT_FALSE(file->close());
  EXPECT_EQ(read_text(folder / "identity.dpapi"), "sealed");
  EXPECT_EQ(permissions_of(folder / "identity.dpapi"), 0600u);
}

TEST(NewFile, RefusesExistingFileAndDanglingLink) {
  TempFolder folder;
  write_text(folder / "existing", "keep");
  // The link points at a name that does not exist, so only a create that followed it could make
  // "nowhere".
  fs::create_symlink(folder / "nowhere", folder / "dangling");

  // A dangling link counts as an existing entry just like a regular file, and both fail with
  // file_exists.
  for (const char* name : {"existing", "dangling"}) {
    auto file = NewFile::create(folder / name);
    ASSERT_FALSE(file) << name;
    EXPECT_EQ(file.error(), boost::system::errc::file_exists) << name;
  }
  EXPECT_EQ(read_text(folder / "existing"), "keep");
  EXPECT_FALSE(fs::exists(folder / "nowhere"));
}

// One read_file call: the name inside the folder, the cap passed in, and the error expected.
struct ReadCase {
  const char* name;
  std::size_t max_bytes;
  std::optional<error_code> expected_error;  // absent: the read succeeds
};

// The cap is inclusive: the 4096-byte file reads with cap 4096 and fails with file_too_large at
// 4095, and the empty file reads with cap 0. A link to that same file is refused rather than
// followed.
TEST(ReadFile, CapsAndRefusesWhatIsNotARegularFile) {
  TempFolder folder;
  const std::string content(4096, 'x');
  write_text(folder / "invite", content);
  write_text(folder / "empty", "");
  fs::create_symlink(folder / "invite", folder / "link");
  fs::create_directory(folder / "folder");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);

  const ReadCase cases[] = {
      {"invite", 4096, std::nullopt},
      {"invite", 4095, errc::file_too_large},
      {"empty", 0, std::nullopt},
      {"link", 4096, errc::not_a_regular_file},
      {"folder", 4096, errc::not_a_regular_file},
      {"fifo", 4096, errc::not_a_regular_file},
      {"missing", 4096,
       boost::system::errc::make_error_code(boost::system::errc::no_such_file_or_directory)},
  };
  for (const ReadCase& c : cases) {
    auto bytes = read_file(folder / c.name, c.max_bytes);
    if (c.expected_error) {
      ASSERT_FALSE(bytes) << c.name;
      // Comparing against the expected code's default condition lets an error of another category
      // that maps to the same condition match too.
      EXPECT_EQ(bytes.error(), c.expected_error->default_error_condition()) << c.name;
    } else {
      ASSERT_TRUE(bytes) << c.name << ": " << bytes.error().message();
      // Every successful case uses a cap equal to its file's size (4096 and 0), so the size read
      // must equal the cap.
      EXPECT_EQ(bytes->size(), c.max_bytes) << c.name;
    }
  }
}

TEST(ReadFile, ReadsFilesLargerThanOneChunk) {
  TempFolder folder;
  // 200,000 bytes span several reads, and the final 'z' shows the last chunk arrived complete.
  std::string content(200'000, 'a');
  content.back() = 'z';
  write_text(folder / "big", content);

  auto bytes = read_file(folder / "big", content.size());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
  // One byte below the file's size must fail even when the excess shows up only in a later chunk.
  auto capped = read_file(folder / "big", content.size() - 1);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error(), errc::file_too_large);
}

// A file holding more than its size said when it was opened, as one that grows while it is read:
// the kernel's files say 0.
TEST(ReadFile, ReadsOnPastTheSizeSeenAtTheOpenUpToTheCap) {
  // The cap here is 1 << 16, 65536 bytes, so the whole status text fits and must be read past the
  // reported size to end of file.
  auto status = read_file("/proc/self/status", 1 << 16);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_GT(status->size(), 100u);
  EXPECT_TRUE(std::string(status->begin(), status->end()).starts_with("Name:"));
  // A cap of 10 is below the more than 100 bytes the file holds, so the cap still applies to bytes
  // read past the size seen at the open.
  auto capped = read_file("/proc/self/status", 10);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error(), errc::file_too_large);
}

// Both the rename and the fallback for file systems without RENAME_NOREPLACE.
TEST(MoveFile, WithoutReplaceNeverOverwrites) {
  using Move = std::function<error_code(const fs::path&, const fs::path&)>;
  // Both movers go through identical checks; std::function lets the lambda and the plain function
  // share one array.
  const Move moves[] = {
      [](const fs::path& from, const fs::path& to) {
        return move_file_durably(from, to, Replace::no);
      },
      &detail::move_by_link,
  };
  for (const Move& move : moves) {
    TempFolder folder;
    write_text(folder / "identity.import.pending", "new");
    write_text(folder / "identity.dpapi", "old");

    // With the target present, each mover refuses with file_exists and leaves both files as they
    // were.
    EXPECT_EQ(move(folder / "identity.import.pending", folder / "identity.dpapi"),
              boost::system::errc::file_exists);
    EXPECT_EQ(read_text(folder / "identity.dpapi"), "old");
    EXPECT_EQ(read_text(folder / "identity.import.pending"), "new");

    // Once the target is gone, the same move succeeds and the source name disappears.
    ASSERT_TRUE(fs::remove(folder / "identity.dpapi"));
    EXPECT_FALSE(move(folder / "identity.import.pending", folder / "identity.dpapi"));
    EXPECT_EQ(read_text(folder / "identity.dpapi"), "new");
    EXPECT_FALSE(fs::exists(folder / "identity.import.pending"));
  }
}

// Source and target sit in different folders; Replace::yes lets the move take over the existing
// target.
TEST(MoveFile, WithReplaceOverwritesAcrossFolders) {
  TempFolder folder;
  fs::create_directory(folder / "updates");
  write_text(folder / "updates" / "previous.pending", "new");
  write_text(folder / "previous.dpapi", "old");

  EXPECT_FALSE(move_file_durably(folder / "updates" / "previous.pending", folder / "previous.dpapi",
                                 Replace::yes));
  EXPECT_EQ(read_text(folder / "previous.dpapi"), "new");
  EXPECT_FALSE(fs::exists(folder / "updates" / "previous.pending"));
}

// Each missing level is created owner-only, 0700, and a second call on the now existing folder
// succeeds.
TEST(PrivateDirectories, CreatesMissingFoldersPrivately) {
  TempFolder folder;
  const fs::path data = folder / "Quillmoor" / "data";
  ASSERT_FALSE(create_private_directories(data));
  EXPECT_EQ(permissions_of(folder / "Quillmoor"), 0700u);
  EXPECT_EQ(permissions_of(data), 0700u);
  EXPECT_FALSE(create_private_directories(data)) << "an existing folder is fine";

  write_text(folder / "file", "");
  // A path running through a regular file fails with not_a_directory instead of being created.
  EXPECT_EQ(create_private_directories(folder / "file" / "data"),
            boost::system::errc::not_a_directory);
}

// Removing an absent file also succeeds, so the call can be repeated.
TEST(RemoveFile, MissingFileIsNotAnError) {
  TempFolder folder;
  write_text(folder / "activate-window.txt", "show");
  EXPECT_FALSE(remove_file(folder / "activate-window.txt"));
  EXPECT_FALSE(fs::exists(folder / "activate-window.txt"));
  EXPECT_FALSE(remove_file(folder / "activate-window.txt"));
}

// The free function works on paths and Folder::entry_kind on names in the opened folder; both must
// agree on every case.
TEST(EntryKind, TellsLinksWithoutFollowingThem) {
  TempFolder folder;
  write_text(folder / "file", "");
  fs::create_directory(folder / "folder");
  fs::create_symlink(folder / "folder", folder / "link");
  fs::create_symlink(folder / "nowhere", folder / "dangling");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  auto opened = Folder::open(folder.path());
  ASSERT_TRUE(opened);

  // A link reports symbolic_link whether or not its target exists, so neither lookup follows
  // links; a FIFO is other.
  const std::pair<const char*, EntryKind> cases[] = {
      {"file", EntryKind::regular_file},  {"folder", EntryKind::folder},
      {"link", EntryKind::symbolic_link}, {"dangling", EntryKind::symbolic_link},
      {"fifo", EntryKind::other},         {"missing", EntryKind::missing},
  };
  for (const auto& [name, kind] : cases) {
    EXPECT_EQ(entry_kind(folder / name).value(), kind) << name;
    EXPECT_EQ(opened->entry_kind(name).value(), kind) << name;
  }
  // A path that runs below a regular file reports missing rather than an error.
  EXPECT_EQ(entry_kind(folder / "file" / "below").value(), EntryKind::missing);
  // Folder::entry_kind takes only one plain name: empty, ".", ".." and anything with a slash are
  // invalid_argument.
  for (const char* bad : {"", ".", "..", "folder/file"}) {
    EXPECT_EQ(opened->entry_kind(bad).error(), boost::system::errc::invalid_argument) << bad;
  }
}

TEST(Folder, RefusesALinkInItsPlace) {
  TempFolder folder;
  fs::create_directory(folder / "real");
  fs::create_symlink(folder / "real", folder / "updates");
  write_text(folder / "file", "");

  // A link in the folder's place fails with too_many_symbolic_link_levels even though it leads to
  // a real folder; a regular file fails with not_a_directory.
  EXPECT_EQ(Folder::open(folder / "updates").error(),
            boost::system::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(Folder::open(folder / "file").error(), boost::system::errc::not_a_directory);
  EXPECT_TRUE(Folder::open(folder / "real"));
}

// Names resolve from the open folder: moving it away and putting a link in its place changes
// nothing for the holder.
TEST(Folder, KeepsWorkingInTheFolderItOpened) {
  TempFolder folder;
  fs::create_directory(folder / "updates");
  fs::create_directory(folder / "elsewhere");
  // The handle is taken before the folder is renamed and a link to another folder is put under the
  // old name.
  auto opened = Folder::open(folder / "updates");
  ASSERT_TRUE(opened);
  fs::rename(folder / "updates", folder / "moved");
  fs::create_symlink(folder / "elsewhere", folder / "updates");

  // Create, write, close and rename all go through the handle; the file must land in "moved" and
  // "elsewhere" must stay empty.
  auto file = opened->create_or_truncate("history.next");
  ASSERT_TRUE(file);
  ASSERT_FALSE(file->write_all(bytes_of("{}")));
  ASSERT_FALSE(file->close());
  ASSERT_FALSE(opened->rename("history.next", "history.json"));
  EXPECT_EQ(read_text(folder / "moved" / "history.json"), "{}");
  EXPECT_TRUE(fs::is_empty(folder / "elsewhere"));
  EXPECT_EQ(opened->entry_kind("history.json").value(), EntryKind::regular_file);
}

TEST(Folder, OpensFilesButNoLinks) {
  TempFolder folder;
  write_text(folder / "victim", "keep");
  fs::create_symlink(folder / "victim", folder / "link");
  fs::create_directory(folder / "folder");
  write_text(folder / "history.json", std::string(300, 'h'));
  auto opened = Folder::open(folder.path());
  ASSERT_TRUE(opened);

  // Each way of opening a name through the folder refuses the link with this error, and victim
  // keeps "keep".
  const auto loop = boost::system::errc::too_many_symbolic_link_levels;
  EXPECT_EQ(opened->read_file("link", 100).error(), loop);
  EXPECT_EQ(opened->open_for_reading("link").error(), loop);
  EXPECT_EQ(opened->create_or_truncate("link").error(), loop);
  EXPECT_EQ(opened->open_for_reading("folder").error(), errc::not_a_regular_file);
  // The cap is inclusive here too: 300 bytes fail at 299 and read in full at 300.
  EXPECT_EQ(opened->read_file("history.json", 299).error(), errc::file_too_large);
  EXPECT_EQ(opened->read_file("history.json", 300).value().size(), 300u);
  EXPECT_EQ(read_text(folder / "victim"), "keep");

  auto file = opened->open_for_reading("history.json");
  ASSERT_TRUE(file);
  std::uint8_t buffer[256];
  // A 300-byte file read through a 256-byte buffer gives 256, then 300 - 256 = 44, then 0 at end
  // of file.
  EXPECT_EQ(file->read_some(buffer).value(), 256u);
  EXPECT_EQ(file->read_some(buffer).value(), 44u);
  EXPECT_EQ(file->read_some(buffer).value(), 0u);
}

TEST(Folder, CreateOrTruncateSetsTheModeEveryTime) {
  TempFolder folder;
  write_text(folder / "Quillmoor-Setup.part", "old and long");
  // The existing file starts at 0644, different from the mode requested below, so a mode applied
  // only on creation would be caught.
  ASSERT_EQ(::chmod((folder / "Quillmoor-Setup.part").c_str(), 0644), 0);
  auto opened = Folder::open(folder.path());
  ASSERT_TRUE(opened);

  for (const char* name : {"Quillmoor-Setup.part", "new.part"}) {
    // Both the truncated old file and the newly created one must end up 0700 and hold exactly
    // "new".
    auto file = opened->create_or_truncate(name, 0700);
    ASSERT_TRUE(file) << name;
    ASSERT_FALSE(file->write_all(bytes_of("new")));
    ASSERT_FALSE(file->sync());
    EXPECT_EQ(read_text(folder / name), "new");
    EXPECT_EQ(permissions_of(folder / name), 0700u) << name;
  }
  // Without a mode argument the created file is owner-only, 0600.
  ASSERT_TRUE(opened->create_or_truncate("private"));
  EXPECT_EQ(permissions_of(folder / "private"), 0600u);
}

// The copy holds what the file held from where it stood, up to the cap, and stays so whatever
// happens to the file or to the copy's own descriptor.
TEST(SealedCopy, KeepsTheBytesItCopied) {
  TempFolder folder;
  write_text(folder / "installer", "0123456789");
  auto opened = Folder::open(folder.path());
  ASSERT_TRUE(opened);
  // Drains the copy in 4-byte reads until read_some returns 0, starting wherever the copy's
  // position stands.
  const auto copy_text = [](File& copy) {
    std::string text;
    std::uint8_t buffer[4];
    while (const std::size_t got = copy.read_some(buffer).value()) {
      text.append(buffer, buffer + got);
    }
    return text;
  };

  // Each case first skips two bytes, so the copy starts at "2". Cap 5 gives "23456", cap 100 gives
  // the 8 remaining bytes "23456789", and cap 0 gives nothing.
  for (const auto& [cap_bytes, expected] :
       {std::pair<std::uint64_t, std::string>{5, "23456"}, {100, "23456789"}, {0, ""}}) {
    SCOPED_TRACE(cap_bytes);
    auto source = opened->open_for_reading("installer");
    ASSERT_TRUE(source);
    std::uint8_t skipped[2];
    ASSERT_EQ(source->read_some(skipped).value(), 2u);
    auto copy = sealed_copy(*source, cap_bytes);
    ASSERT_TRUE(copy) << copy.error().message();
    // The source is rewritten after copying, so the expected text shows the copy does not track
    // the file; the next line restores it for the next case.
    write_text(folder / "installer", "rewritten!");
    EXPECT_EQ(copy_text(*copy), expected);
    write_text(folder / "installer", "0123456789");
  }

  // A distinct mode, 0750, lets the copy's permission bits be checked against the source's.
  ASSERT_EQ(::chmod((folder / "installer").c_str(), 0750), 0);
  auto source = opened->open_for_reading("installer");
  ASSERT_TRUE(source);
  auto copy = sealed_copy(*source, 10);
  ASSERT_TRUE(copy);
  struct stat copy_status {};
  ASSERT_EQ(::fstat(copy->descriptor(), &copy_status), 0);
  // The copy carries the source's permission bits.
  EXPECT_EQ(copy_status.st_mode & 0777, 0750U) << "who may run it";
  const auto denied = boost::system::errc::operation_not_permitted;
  // Writes, truncation and growth are all refused on the copy.
  EXPECT_EQ(copy->write_all(bytes_of("x")), denied);
  EXPECT_NE(::ftruncate(copy->descriptor(), 3), 0);
  EXPECT_NE(::fallocate(copy->descriptor(), 0, 0, 20), 0);
  // All four seals are set, including the seal on adding seals, so none can be changed later; the
  // descriptor is also close-on-exec.
  EXPECT_EQ(::fcntl(copy->descriptor(), F_GET_SEALS),
            F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  EXPECT_EQ(::fcntl(copy->descriptor(), F_GETFD), FD_CLOEXEC);
  // A source read from its start yields all 10 bytes in the copy.
  EXPECT_EQ(copy_text(*copy), "0123456789");
}

TEST(Folder, RenameReplacesFilesButNotFolders) {
  TempFolder folder;
  write_text(folder / "a.next", "new");
  write_text(folder / "a.json", "old");
  fs::create_directories(folder / "busy" / "inside");
  write_text(folder / "b.next", "new");
  auto opened = Folder::open(folder.path());
  ASSERT_TRUE(opened);

  EXPECT_FALSE(opened->rename("a.next", "a.json"));
  EXPECT_EQ(read_text(folder / "a.json"), "new");
  EXPECT_FALSE(fs::exists(folder / "a.next"));

  // A folder as target makes the rename fail; the folder and the source both stay as they were.
  EXPECT_TRUE(opened->rename("b.next", "busy"));
  EXPECT_TRUE(fs::is_directory(folder / "busy" / "inside"));
  EXPECT_EQ(read_text(folder / "b.next"), "new");
  EXPECT_EQ(opened->rename("missing", "a.json"), boost::system::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace qm::platform
