#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "unique_fd.h"

extern char** environ;

namespace qm::platform {
namespace {

namespace fs = std::filesystem;
using detail::UniqueFd;

enum class SpawnOutcome : int { started, exec_failed, fork_failed };

// What the helper processes of start_process report through their pipe.
struct SpawnReport {
  SpawnOutcome outcome;
  int value;  // the program's process id, or the errno
};

void report(int fd, SpawnOutcome kind, int value) {
  const SpawnReport message{kind, value};
  // Smaller than PIPE_BUF, so written whole or not at all.
  (void)!::write(fd, &message, sizeof message);
}

// Runs in the program's process between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_program(const char* program, char* const* argv, int report_fd) {
  // Our descriptors are close-on-exec already; this also covers ones that libraries opened
  // without the flag. Kernels without close_range keep the flags as they are.
  (void)::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  // A signal mask and an ignored SIGPIPE would otherwise pass to the new program.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::execve(program, argv, environ);
  report(report_fd, SpawnOutcome::exec_failed, errno);
  ::_exit(127);
}

error_code system_error(int value) { return {value, boost::system::system_category()}; }

bool is_absolute_folder(const std::optional<std::string>& value) {
  return value && fs::path(*value).is_absolute();
}

}  // namespace

Result<int> start_process(const fs::path& program, const std::vector<std::string>& arguments) {
  // Everything the helper processes need is prepared here: after fork they may not allocate.
  std::string program_text = program.string();
  std::vector<std::string> argument_texts;
  argument_texts.reserve(arguments.size() + 1);
  argument_texts.push_back(program_text);
  argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(argument_texts.size() + 1);
  for (std::string& text : argument_texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);

  std::array<int, 2> pipe_fds{};
  if (::pipe2(pipe_fds.data(), O_CLOEXEC) != 0) {
    return last_system_error();
  }
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);

  // The program runs as a grandchild: its parent ends at once and is reaped here, so the
  // program belongs to init and never stays behind as our zombie, without a SIGCHLD handler.
  const pid_t helper = ::fork();
  if (helper < 0) {
    return last_system_error();
  }
  if (helper == 0) {
    const pid_t child = ::fork();
    if (child == 0) {
      exec_program(program_text.c_str(), argv.data(), write_end.get());
    }
    report(write_end.get(), child < 0 ? SpawnOutcome::fork_failed : SpawnOutcome::started,
           child < 0 ? errno : child);
    ::_exit(0);
  }
  ::close(write_end.release());

  // The pipe reaches its end when the helper has ended and the program has called exec,
  // so this waits for the start, never for the program.
  std::optional<int> started_pid;
  error_code failure;
  SpawnReport message{};
  for (;;) {
    const ssize_t got = ::read(read_end.get(), &message, sizeof message);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got != static_cast<ssize_t>(sizeof message)) {
      break;
    }
    if (message.outcome == SpawnOutcome::started) {
      started_pid = message.value;
    } else {
      failure = system_error(message.value);
    }
  }
  while (::waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (failure) {
    return failure;
  }
  if (!started_pid) {
    return system_error(ECHILD);
  }
  return *started_pid;
}

int current_process_id() noexcept { return static_cast<int>(::getpid()); }

Result<fs::path> current_executable() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return system_error(ec.value());
  }
  return path;
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
}

Result<fs::path> local_data_folder(const GetEnvironment& get) {
  if (auto local = get("LOCALAPPDATA")) {
    return fs::path(*local);
  }
  // The XDG rules ignore relative values.
  if (auto data_home = get("XDG_DATA_HOME"); is_absolute_folder(data_home)) {
    return fs::path(*data_home);
  }
  if (auto home = get("HOME")) {
    return fs::path(*home) / ".local" / "share";
  }
  return errc::no_home_folder;
}

Result<fs::path> user_config_folder(const GetEnvironment& get) {
  if (auto config_home = get("XDG_CONFIG_HOME"); is_absolute_folder(config_home)) {
    return fs::path(*config_home);
  }
  if (auto home = get("HOME")) {
    return fs::path(*home) / ".config";
  }
  return errc::no_home_folder;
}

}  // namespace qm::platform
