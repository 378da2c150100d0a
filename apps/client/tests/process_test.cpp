/*
 * Starts the built client as a separate process, the way a launcher script would, then checks its
 * exit code, its standard error text, the files it leaves in its data folder and the PNG snapshots
 * it writes. Program builds a fixed environment that points the data and config folders into a
 * per-test temporary home and selects the offscreen Qt platform. It spawns the binary under a kill
 * timeout with both output streams piped back, then collects the outcome. ReferenceServer uses the
 * same spawning to run the development server for the login test, and eventually polls for what
 * another process does to the data folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/file_lock.h"
#include "platform/testing/temp_folder.h"

extern char** environ;

namespace qm::client {
namespace {

namespace fs = std::filesystem;

// What one run produced; exit_code stays -1 unless the process exited normally.
struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Reads until end of file or a read error, so it returns only once every writer of the pipe has
// closed it.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

// Each colour channel within 2 of `rgb`: antialiasing differs a little between drawings.
bool near(const QColor& actual, int rgb) {
  // QRgb keeps the 0xRRGGBB value; only the three colour channels are compared, never alpha.
  const QColor expected(QRgb(static_cast<unsigned>(rgb)));
  return std::abs(actual.red() - expected.red()) <= 2 &&
         std::abs(actual.green() - expected.green()) <= 2 &&
         std::abs(actual.blue() - expected.blue()) <= 2;
}

// Runs the program to its end, the way a script starting it would.
class Program {
 public:
  // Only these variables reach the child, because start_program passes this list instead of the
  // test's own environment. Data, config and home all lie inside the temporary folder.
  explicit Program(const platform::testing::TempFolder& home) {
    environment_.push_back("QT_QPA_PLATFORM=offscreen");
    environment_.push_back("QUILLMOOR_DATA_DIR=" + (home / "data").string());
    environment_.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    environment_.push_back("HOME=" + home.path().string());
  }

  // Removes any earlier entry with that name, so a variable is never set twice; matching on the
  // name plus '=' keeps DISPLAY from matching a longer name that starts with it.
  void set_environment(const std::string& name, const std::string& value) {
    std::erase_if(environment_, [&](const std::string& e) { return e.starts_with(name + "="); });
    environment_.push_back(name + "=" + value);
  }

  pid_t start(const std::vector<std::string>& arguments, int* out_fd, int* err_fd) {
    return start_program(QUILLMOOR_PROGRAM, arguments, out_fd, err_fd);
  }

  pid_t start_program(const std::string& program, const std::vector<std::string>& arguments,
                      int* out_fd, int* err_fd) {
    // A run that goes wrong must not outlive the test.
    std::vector<std::string> argv_text{"/usr/bin/timeout", "--signal=KILL", "60", program};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into argv_text and envp into environment_, so both must outlive the spawn call;
    // a null entry ends each list.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : environment_) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    int err[2];
    // O_CLOEXEC keeps the original pipe ends out of the child; the dup2 actions give it copies as
    // descriptors 1 and 2, which stay open across exec.
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    // argv[0] is the absolute path of timeout, and posix_spawn uses it as given, without searching
    // PATH.
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    // Once the child is spawned, the parent drops the actions and its own write ends, so only the
    // child holds them and the reads in finish reach end of file when it exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    *out_fd = out[0];
    *err_fd = err[0];
    return pid;
  }

  Outcome run(const std::vector<std::string>& arguments) {
    int out_fd = -1;
    int err_fd = -1;
    const pid_t pid = start(arguments, &out_fd, &err_fd);
    return finish(pid, out_fd, err_fd);
  }

  // Drains standard error on a second thread while reading standard output here, so a child that
  // fills one pipe while the other is being read cannot block. waitpid comes only after both pipes
  // reach end of file, and then reaps the process.
  static Outcome finish(pid_t pid, int out_fd, int err_fd) {
    Outcome outcome;
    std::thread err_reader([&] { outcome.err = read_all(err_fd); });
    outcome.out = read_all(out_fd);
    err_reader.join();
    ::close(out_fd);
    ::close(err_fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The status is that of the timeout wrapper; if it ended by a signal, the code is -1.
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
  }

 private:
  std::vector<std::string> environment_;
};

class ProgramTest : public ::testing::Test {
 protected:
  platform::testing::TempFolder home_;
  // home_ is declared first because program_ and data_ are built from it.
  Program program_{home_};
  const std::string data_ = (home_ / "data").string();
};

TEST_F(ProgramTest, PrintsTheSameAccountIdOnEveryStart) {
  const Outcome first = program_.run({"--data-dir", data_, "--print-id"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  // 68 is 3 for the prefix, 64 digits and the line feed.
  ASSERT_EQ(first.out.size(), 68u);  // "qm_" + 64 digits + line feed
  EXPECT_EQ(first.out.substr(0, 3), "qm_");
  // The second run reuses the same data folder, so the id must come from stored state.
  EXPECT_EQ(program_.run({"--data-dir", data_, "--print-id"}).out, first.out);
}

TEST_F(ProgramTest, RefusesBadCommandLinesWithExitCodeOne) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // Each case must exit with code 1 and print its message, prefixed with the program name,
  // somewhere on standard error.
  const Case cases[] = {
      {{"quillmoor://invite/abc", "--offline"},
       "Quillmoor: Приглашение должно открываться без дополнительных параметров\n"},
      {{"quillmoor://INVITE/abc"}, "Quillmoor: Некорректная ссылка приглашения Quillmoor\n"},
      {{"--data-dir"}, "Quillmoor: Missing --data-dir value\n"},
      {{"--data-dir", data_, "--offline", "--minimize-after", "2.5"},
       "Quillmoor: invalid digit found in string\n"},
      {{"--data-dir", data_, "--server", "http://example.org"},
       "Quillmoor: Нужен HTTPS-адрес без пути; HTTP разрешён только для localhost\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = program_.run(c.arguments);
    EXPECT_EQ(outcome.exit_code, 1) << c.error;
    EXPECT_NE(outcome.err.find(c.error), std::string::npos) << outcome.err;
  }
}

TEST_F(ProgramTest, WithoutADisplayStartUpEndsWithTheToolkitsReasonAndNoBox) {
  // Switching to the X11 platform with a display that nothing serves makes the toolkit fail at
  // start-up.
  program_.set_environment("QT_QPA_PLATFORM", "xcb");
  program_.set_environment("DISPLAY", ":4711");  // no X server listens there
  const Outcome no_display = program_.run({"--data-dir", data_, "--offline"});
  EXPECT_EQ(no_display.exit_code, 1) << no_display.err;
  const auto line = no_display.err.find("Quillmoor: ");
  ASSERT_NE(line, std::string::npos) << no_display.err;
  // "Quillmoor: " is 11 characters, so a newline right at line + 11 would mean an empty reason; it
  // must come later.
  EXPECT_GT(no_display.err.find('\n', line), line + 11) << "no reason given";

  // An argument error cannot show its box either, and says what it is.
  const Outcome bad_argument = program_.run({"--data-dir"});
  EXPECT_EQ(bad_argument.exit_code, 1) << bad_argument.err;
  EXPECT_NE(bad_argument.err.find("Quillmoor: Missing --data-dir value\n"), std::string::npos)
      << bad_argument.err;
}

TEST_F(ProgramTest, AProfileThatCannotBeExaminedEndsStartUpWithItsReason) {
  fs::create_directories(data_);
  // The link names itself, so examining the profile path fails with too many levels of links.
  fs::create_symlink("profile.json", fs::path(data_) / "profile.json");  // a loop
  const Outcome outcome = program_.run({"--data-dir", data_, "--offline"});
  EXPECT_EQ(outcome.exit_code, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("Quillmoor: Too many levels of symbolic links (os error 40)"),
            std::string::npos)
      << outcome.err;
}

TEST_F(ProgramTest, ALockThatCannotBeTakenEndsStartUpInsteadOfHandingOver) {
  // A directory where the lock file belongs cannot be locked. Start-up fails with that error and,
  // since no activate-window.txt is written, hands nothing to another instance.
  fs::create_directories(fs::path(data_) / "instance.lock");
  const Outcome outcome = program_.run({"--data-dir", data_, "--offline"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_NE(outcome.err.find("Quillmoor: Is a directory (os error 21)"), std::string::npos)
      << outcome.err;
  EXPECT_FALSE(fs::exists(fs::path(data_) / "activate-window.txt"));
}

TEST_F(ProgramTest, SnapshotIsAPngOfTheWindowSize) {
  const fs::path png = home_ / "window.png";
  // png converts implicitly to std::string, since that is the native path format on POSIX.
  const Outcome outcome = program_.run({"--data-dir", data_, "--offline", "--snapshot", png});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(png.string())));
  // The snapshot has the window's size, 1280 by 800.
  EXPECT_EQ(image.width(), 1280);
  EXPECT_EQ(image.height(), 800);
  // A fresh profile starts on the onboarding screen: its background, its panel, the logo and
  // the create button.
  for (const auto& [x, y, colour] :
       {std::tuple{10, 10, 0x100D1B}, std::tuple{406, 438, 0x211A2D},
        std::tuple{432, 200, 0x8057EF}, std::tuple{438, 549, 0x7855F6}}) {
    EXPECT_TRUE(near(image.pixelColor(x, y), colour)) << x << "," << y;
  }
}

TEST_F(ProgramTest, ACompletedProfileStartsOnTheWorkspace) {
  fs::create_directories(data_);
  // The temporary stream is flushed and closed at the end of this statement, before the program
  // runs.
  std::ofstream(fs::path(data_) / "profile.json")
      << R"({"nickname": "Mira", "onboarding_completed": true})";
  const fs::path png = home_ / "window.png";
  const Outcome outcome = program_.run({"--data-dir", data_, "--offline", "--snapshot", png});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(png.string())));
  // The workspace's bottom bar where the onboarding screen would show its background, and
  // none of the onboarding panel.
  EXPECT_TRUE(near(image.pixelColor(674, 795), 0x1D1B29));
  EXPECT_FALSE(near(image.pixelColor(406, 438), 0x211A2D));
  EXPECT_FALSE(near(image.pixelColor(438, 549), 0x7855F6));
}

TEST_F(ProgramTest, ACompletedProfileSnapshotsTheWorkspaceColumns) {
  fs::create_directories(data_);
  {
    // The enclosing block closes the file before the program reads it.
    std::ofstream profile(fs::path(data_) / "profile.json");
    profile << R"({"nickname": "Алиса", "onboarding_completed": true})";
  }
  const fs::path png = home_ / "window.png";
  const Outcome outcome = program_.run({"--data-dir", data_, "--offline", "--snapshot", png});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(png.string())));
  ASSERT_EQ(image.size(), QSize(1280, 800));
  // The conversation column between the channel column and the members column.
  const auto conversation = [&image](int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return std::abs(c.red() - 0x1D) <= 2 && std::abs(c.green() - 0x1B) <= 2 &&
           std::abs(c.blue() - 0x29) <= 2;
  };
  // x = 674 must lie inside the conversation column, and x = 200 and x = 1200 must not.
  EXPECT_TRUE(conversation(674, 795));
  EXPECT_FALSE(conversation(200, 795));
  EXPECT_FALSE(conversation(1200, 795));
}

// The reference server as scripts start it: on a free loopback port, which it prints as its
// first line.
class ReferenceServer {
 public:
  explicit ReferenceServer(Program& program) {
    // Port 0 lets the system choose a free port, which the server prints as its first line.
    pid_ = program.start_program(QUILLMOOR_DEVSERVER, {"--db", ":memory:", "--port", "0"}, &out_fd_,
                                 &err_fd_);
    // Reads one byte at a time so that nothing past the first line is taken from the pipe; finish
    // drains the rest in the destructor. If the pipe ends first, the port is whatever was read.
    std::string line;
    char c = 0;
    while (::read(out_fd_, &c, 1) == 1 && c != '\n') line += c;
    // Plain HTTP to the loopback address is accepted here, unlike the example.org address refused
    // in the command-line cases.
    origin_ = "http://127.0.0.1:" + line;
  }
  // Not copyable: the destructor signals the process, reaps it and closes its pipes, and that must
  // happen exactly once.
  ReferenceServer(const ReferenceServer&) = delete;
  ReferenceServer& operator=(const ReferenceServer&) = delete;
  // SIGTERM asks the server to stop; finish then drains and closes both pipes and waits for the
  // process.
  ~ReferenceServer() {
    ::kill(pid_, SIGTERM);
    (void)Program::finish(pid_, out_fd_, err_fd_);
  }

  [[nodiscard]] const std::string& origin() const { return origin_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string origin_;
};

TEST_F(ProgramTest, ACompletedProfileLogsInAndSnapshotsTheWorkspace) {
  // Lives until the end of the test, so it outlasts the client run.
  ReferenceServer server(program_);
  fs::create_directories(data_);
  std::ofstream(fs::path(data_) / "profile.json")
      << R"({"nickname": "Алиса", "onboarding_completed": true})";
  const fs::path png = home_ / "window.png";
  const Outcome outcome =
      program_.run({"--data-dir", data_, "--server", server.origin(), "--snapshot", png});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(png.string())));
  ASSERT_EQ(image.size(), QSize(1280, 800));
  // The conversation column between the channel column and the members column.
  EXPECT_TRUE(near(image.pixelColor(674, 795), 0x1D1B29));
  EXPECT_FALSE(near(image.pixelColor(200, 795), 0x1D1B29));
  EXPECT_FALSE(near(image.pixelColor(1200, 795), 0x1D1B29));
  // The rail's network dot: green only once the server has answered the login with the
  // workspace.
  EXPECT_TRUE(near(image.pixelColor(36, 701), 0x74E1BB));
}

TEST_F(ProgramTest, AFailedSnapshotSaysWhyAndStillEndsNormally) {
  // The parent folder does not exist, so writing the PNG fails. The run still exits with 0 and
  // names the error after the Snapshot prefix.
  const fs::path png = home_ / "missing" / "window.png";
  const Outcome outcome = program_.run({"--data-dir", data_, "--offline", "--snapshot", png});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("Snapshot: No such file or directory (os error 2)\n"),
            std::string::npos)
      << outcome.err;
}

TEST_F(ProgramTest, ExitAfterEndsNormallyWithoutRewritingTheProfile) {
  // --exit-after 0 ends the run at once, and on a fresh folder the profile is never written.
  const Outcome outcome = program_.run({"--data-dir", data_, "--offline", "--exit-after", "0"});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_FALSE(fs::exists(fs::path(data_) / "profile.json"));
}

// Polls for something another process does; the bound only keeps a broken run from hanging.
template <class Done>
bool eventually(Done done) {
  // 400 tries 25 ms apart bound the wait to about ten seconds, with one last check after the final
  // sleep.
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return done();
}

TEST_F(ProgramTest, ASecondLaunchHandsItsInviteToTheRunningInstance) {
  int out_fd = -1;
  int err_fd = -1;
  // No --data-dir here: the folder comes from QUILLMOOR_DATA_DIR in the environment, so the second
  // launch below finds the same folder.
  const pid_t first = program_.start({"--offline", "--exit-after", "20"}, &out_fd, &err_fd);
  const fs::path folder(data_);
  // Probing the lock only once its file exists keeps the probe from beating the instance to it.
  ASSERT_TRUE(eventually([&] {
    if (!fs::exists(folder / "instance.lock")) return false;
    // A refusal with lock_held means another process holds the lock.
    auto probe = platform::FileLock::try_acquire(folder / "instance.lock");
    return !probe && probe.error() == platform::errc::lock_held;
  })) << "the first instance never took the folder";

  // A second launch that found no running instance would run on until the watchdog kills it.
  const Outcome second = program_.run({"quillmoor://invite/abc_DEF-1"});
  EXPECT_EQ(second.exit_code, 0) << second.err;

  // The running instance queues the invite and takes both requests at its next poll.
  EXPECT_TRUE(eventually([&] {
    // The loop ends only once neither request file exists.
    return !fs::exists(folder / "incoming-invite.txt") &&
           !fs::exists(folder / "activate-window.txt");
  }));
  ::kill(first, SIGTERM);
  (void)Program::finish(first, out_fd, err_fd);
}

}  // namespace
}  // namespace qm::client
