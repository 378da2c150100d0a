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

// What the helper process tells start_process.
struct SpawnReport {
  bool started;
  int value;  // the program's process id, or the errno of the failure
};

// Reads one small record; pipes deliver records below PIPE_BUF whole.
template <class Record>
bool read_record(int fd, Record& record) {
  ssize_t got = 0;
  while ((got = ::read(fd, &record, sizeof record)) < 0 && errno == EINTR) {
  }
  return got == static_cast<ssize_t>(sizeof record);
}

// What the program to start is: a path, or an open file (fd >= 0).
struct ExecTarget {
  const char* path;
  int fd;
  char* const* argv;
};

// Everything below runs between fork and exec, where only async-signal-safe calls are allowed.

// An ignored signal stays ignored across exec; the program from a file starts clean.
void reset_signal_dispositions() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP) {
      (void)::sigaction(signal_number, &default_action, nullptr);
    }
  }
}

[[noreturn]] void exec_program(const ExecTarget& target, int error_fd) {
  // Our descriptors are close-on-exec already; this also covers ones that libraries opened
  // without the flag. Kernels without close_range keep the flags as they are.
  (void)::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  // A signal mask and an ignored SIGPIPE would otherwise pass to the new program.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (target.fd >= 0) {
    reset_signal_dispositions();
    (void)::setsid();
    ::fexecve(target.fd, target.argv, environ);
  } else {
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(target.path, target.argv, environ);
  }
  const int error = errno;
  (void)!::write(error_fd, &error, sizeof error);
  ::_exit(127);
}

// Starts the program as its own child and ends at once, so the program is handed to init and
// never becomes a zombie of ours. Waits only for the exec: a successful one closes the error
// pipe, a failed one reports through it and is reaped here.
[[noreturn]] void run_helper(const ExecTarget& target, int report_fd, int error_read_fd,
                             int error_write_fd) {
  const pid_t child = ::fork();
  if (child == 0) {
    exec_program(target, error_write_fd);
  }
  SpawnReport report{child > 0, child > 0 ? child : errno};
  ::close(error_write_fd);
  int exec_error = 0;
  if (report.started && read_record(error_read_fd, exec_error)) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    report = {false, exec_error};
  }
  (void)!::write(report_fd, &report, sizeof report);
  ::_exit(0);
}

error_code system_error(int value) { return {value, boost::system::system_category()}; }

bool is_absolute_folder(const std::optional<std::string>& value) {
  return value && fs::path(*value).is_absolute();
}

// Starts the program through a helper process; see run_helper.
Result<int> spawn(const std::string& program_path, int program_fd,
                  const std::vector<std::string>& arguments) {
  // Everything the helper processes need is prepared here: after fork they may not allocate.
  std::vector<std::string> argument_texts;
  argument_texts.reserve(arguments.size() + 1);
  argument_texts.push_back(program_path);
  argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(argument_texts.size() + 1);
  for (std::string& text : argument_texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  const ExecTarget target{program_path.c_str(), program_fd, argv.data()};

  std::array<int, 2> report_pipe{};
  if (::pipe2(report_pipe.data(), O_CLOEXEC) != 0) {
    return last_system_error();
  }
  const UniqueFd report_read(report_pipe[0]);
  UniqueFd report_write(report_pipe[1]);
  std::array<int, 2> error_pipe{};
  if (::pipe2(error_pipe.data(), O_CLOEXEC) != 0) {
    return last_system_error();
  }
  UniqueFd error_read(error_pipe[0]);
  UniqueFd error_write(error_pipe[1]);

  const pid_t helper = ::fork();
  if (helper < 0) {
    return last_system_error();
  }
  if (helper == 0) {
    run_helper(target, report_write.get(), error_read.get(), error_write.get());
  }
  // The helper sees the end of the error pipe only once every other writer has closed it.
  ::close(report_write.release());
  ::close(error_read.release());
  ::close(error_write.release());

  SpawnReport report{};
  const bool reported = read_record(report_read.get(), report);
  while (::waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (!reported) {
    return system_error(ECHILD);
  }
  if (!report.started) {
    return system_error(report.value);
  }
  return report.value;
}

}  // namespace

Result<int> start_process(const fs::path& program, const std::vector<std::string>& arguments) {
  return spawn(program.string(), -1, arguments);
}

Result<int> start_process(const File& program, const fs::path& name,
                          const std::vector<std::string>& arguments) {
  return spawn(name.string(), program.descriptor(), arguments);
}

int current_process_id() noexcept { return static_cast<int>(::getpid()); }

bool process_exists(int pid) noexcept {
  // Signal 0 only asks; kill(0) and negative ids would name process groups.
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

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
