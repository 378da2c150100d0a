/*
 * Tests process helpers: folder lookup from an injected environment getter, and
 * environment_variable treating an empty value as absent. It starts programs by path or from an
 * open file without a shell and without inherited descriptors, and queries process identity. The
 * start tests make this process a subreaper so a program started through a short-lived helper can
 * still be waited for. They also check that no helper is left to reap.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/testing/temp_folder.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using Environment = std::map<std::string, std::string>;

// Backs a GetEnvironment with a map, giving nullopt for names it lacks, so lookups never touch the
// real environment.
GetEnvironment fake_environment(Environment variables) {
  return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    return found == variables.end() ? std::nullopt : std::optional(found->second);
  };
}

struct FolderCase {
  Environment environment;
  std::optional<fs::path> expected;  // absent: errc::no_home_folder
};

// Runs every case through the given lookup and prints the case's variables with any failure.
void expect_folders(const std::vector<FolderCase>& cases,
                    Result<fs::path> (*folder)(const GetEnvironment&)) {
  for (const FolderCase& c : cases) {
    auto result = folder(fake_environment(c.environment));
    const std::string row = ::testing::PrintToString(c.environment);
    if (c.expected) {
      ASSERT_TRUE(result) << row;
      EXPECT_EQ(*result, *c.expected) << row;
    } else {
      ASSERT_FALSE(result) << row;
      EXPECT_EQ(result.error(), errc::no_home_folder) << row;
    }
  }
}

// LOCALAPPDATA wins even when relative, while XDG_DATA_HOME counts only when absolute; otherwise
// HOME plus ".local/share" is used. No usable variable gives no_home_folder.
TEST(LocalDataFolder, FallsBackFromLocalAppDataToXdgToHome) {
  expect_folders(
      {
          {{{"LOCALAPPDATA", "/l"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/l"},
          {{{"LOCALAPPDATA", "relative"}}, "relative"},
          {{{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x"},
          {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/h"}}, "/h/.local/share"},
          {{{"HOME", "/h"}}, "/h/.local/share"},
          {{{"XDG_DATA_HOME", "relative"}}, std::nullopt},
          {{}, std::nullopt},
      },
      &local_data_folder);
}

// A relative XDG_CONFIG_HOME falls back to HOME plus ".config", and LOCALAPPDATA is never
// consulted here.
TEST(UserConfigFolder, FallsBackFromXdgToHome) {
  expect_folders(
      {
          {{{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}, {"LOCALAPPDATA", "/l"}}, "/x"},
          {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}}, "/h/.config"},
          {{{"HOME", "/h"}}, "/h/.config"},
          {{{"LOCALAPPDATA", "/l"}}, std::nullopt},
      },
      &user_config_folder);
}

// Uses the real environment; the variables are removed at the end so later tests do not see them.
TEST(EnvironmentVariable, EmptyIsAbsent) {
  ASSERT_EQ(::setenv("QM_PLATFORM_TEST_EMPTY", "", 1), 0);
  ASSERT_EQ(::setenv("QM_PLATFORM_TEST_SET", "value", 1), 0);
  EXPECT_EQ(environment_variable("QM_PLATFORM_TEST_EMPTY"), std::nullopt);
  EXPECT_EQ(environment_variable("QM_PLATFORM_TEST_SET"), "value");
  EXPECT_EQ(environment_variable("QM_PLATFORM_TEST_UNSET"), std::nullopt);
  ::unsetenv("QM_PLATFORM_TEST_EMPTY");
  ::unsetenv("QM_PLATFORM_TEST_SET");
}

// The started program is no child of ours; as a subreaper this process inherits it when its
// short-lived parent ends, and can wait for it.
class StartProcess : public ::testing::Test {
 protected:
  // Needed before each start, or the started program could not be waited for.
  void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

  // The program's exit status, once it has ended.
  static int wait_for(int pid) {
    int status = 0;
    // Retries when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // -1 when the program did not exit normally, for example when a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempFolder folder_;
};

TEST_F(StartProcess, PassesArgumentsLiterallyWithoutShell) {
  // Full of shell syntax; had a shell run the command, extra files such as x, y or w would appear
  // beside or instead of this one.
  const std::string name = "a b; $(touch x) `touch y` 'q' \"z\" | & * > w";
  auto pid = start_process("/usr/bin/touch", {folder_.path() / name});
  ASSERT_TRUE(pid) << pid.error().message();
  EXPECT_EQ(wait_for(*pid), 0);

  std::vector<std::string> created;
  for (const auto& entry : fs::directory_iterator(folder_.path())) {
    created.push_back(entry.path().filename());
  }
  EXPECT_EQ(created, std::vector<std::string>{name});
  // The helper process between us and the program was reaped already.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  // ECHILD means this process has no children left at all.
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(StartProcess, ProgramDoesNotInheritDescriptors) {
  // Opened without close-on-exec, as a careless library might.
  const int leaked = ::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY);
  // At least 3, since descriptors 0 to 2 are the standard streams.
  ASSERT_GE(leaked, 3);
  // test -e on /proc/self/fd/N succeeds only if descriptor N is open in the program, so exit
  // status 1 shows it was not inherited.
  auto pid = start_process("/usr/bin/test", {"-e", "/proc/self/fd/" + std::to_string(leaked)});
  ::close(leaked);
  ASSERT_TRUE(pid) << pid.error().message();
  EXPECT_EQ(wait_for(*pid), 1) << "test -e found the descriptor";
}

TEST_F(StartProcess, ReportsWhyProgramCannotStart) {
  testing::write_text(folder_ / "not-executable", "#!/bin/sh\n");
  // A folder given as the program fails with permission_denied, the same as a file without execute
  // permission.
  const std::pair<fs::path, boost::system::errc::errc_t> cases[] = {
      {folder_ / "missing", boost::system::errc::no_such_file_or_directory},
      {folder_ / "not-executable", boost::system::errc::permission_denied},
      {folder_.path(), boost::system::errc::permission_denied},
  };
  for (const auto& [program, expected] : cases) {
    auto pid = start_process(program, {});
    ASSERT_FALSE(pid) << program;
    EXPECT_EQ(pid.error(), expected) << program;
  }
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "nothing is left to reap";
}

TEST_F(StartProcess, FromAnOpenFileRunsTheFileThatWasOpened) {
  // The descriptor is opened on a copy of test, and false is then renamed over that name.
  fs::copy_file("/usr/bin/test", folder_ / "program");
  auto folder = Folder::open(folder_.path());
  ASSERT_TRUE(folder);
  auto program = folder->open_for_reading("program");
  ASSERT_TRUE(program);
  // Whatever is put under the name afterwards is not what runs.
  fs::copy_file("/usr/bin/false", folder_ / "other");
  fs::rename(folder_ / "other", folder_ / "program");

  // test -n x exits 0 while false exits 1, so status 0 proves the opened file ran and received its
  // arguments.
  auto pid = start_process(*program, folder_ / "program", {"-n", "x"});
  ASSERT_TRUE(pid) << pid.error().message();
  EXPECT_EQ(wait_for(*pid), 0) << "false ran, or test found its argument missing";
}

TEST_F(StartProcess, FromAnOpenFileReportsWhyItCannotStart) {
  testing::write_text(folder_ / "script", "#!/bin/sh\nexit 0\n");
  // The script is executable by its owner, so its failure comes from the interpreter, not from
  // permissions.
  fs::permissions(folder_ / "script", fs::perms::owner_all);
  testing::write_text(folder_ / "not-executable", "data");
  auto folder = Folder::open(folder_.path());
  ASSERT_TRUE(folder);
  // A script's interpreter cannot reopen a close-on-exec descriptor by its /proc path.
  const std::pair<const char*, boost::system::errc::errc_t> cases[] = {
      {"script", boost::system::errc::no_such_file_or_directory},
      {"not-executable", boost::system::errc::permission_denied},
  };
  for (const auto& [name, expected] : cases) {
    auto program = folder->open_for_reading(name);
    ASSERT_TRUE(program) << name;
    auto pid = start_process(*program, folder_ / name, {});
    ASSERT_FALSE(pid) << name;
    EXPECT_EQ(pid.error(), expected) << name;
  }
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "nothing is left to reap";
}

// process_exists is true for this process and for process 1 and false for 0 and -1, which name no
// single process.
TEST(CurrentProcess, NamesThisProgram) {
  EXPECT_EQ(current_process_id(), ::getpid());
  EXPECT_TRUE(process_exists(current_process_id()));
  EXPECT_TRUE(process_exists(1)) << "another user's process runs too";
  EXPECT_FALSE(process_exists(0));
  EXPECT_FALSE(process_exists(-1));

  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  // The child ends at once with _exit, skipping the test framework's exit handlers.
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  // Once reaped, the child's id must no longer count as existing.
  EXPECT_FALSE(process_exists(ended));
  auto executable = current_executable();
  ASSERT_TRUE(executable);
  EXPECT_EQ(executable->filename(), "platform_tests");
}

}  // namespace
}  // namespace qm::platform
