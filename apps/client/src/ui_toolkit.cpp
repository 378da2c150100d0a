/*
 * Finds out whether Qt can start by starting it in a forked child whose standard error is piped
 * back to the parent. A zero exit of the child means Qt started. Otherwise the first paragraph of
 * what the child wrote becomes the error, or, when it wrote nothing, a note naming the signal that
 * ended it. UiToolkit then makes the real application.
 */
#include "ui_toolkit.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/errc.h"

namespace qm::client {
namespace {

using Probe = boost::system::result<void, std::string>;

// Reads errno at the time of the call, which is why the fork branch saves it and restores it
// around its close calls.
Probe system_failure() {
  return Probe(boost::system::in_place_error, platform::error_text(boost::system::error_code(
                                                  errno, boost::system::system_category())));
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return text;
    }
  }
}

// The toolkit's message up to its first blank line (the list of platforms it could have used
// follows), as one line.
std::string one_line(const std::string& text) {
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    // Example: "no display\nreason\n\nAvailable: ..." gives "no display reason". Blank lines
    // before any text are skipped because line is still empty.
    if (part.find_first_not_of(" \t\r") == std::string::npos) {
      if (!line.empty()) break;
    } else {
      line += (line.empty() ? "" : " ") + part;
    }
    start = end + 1;
  }
  return line;
}

}  // namespace

Probe probe_ui_toolkit(int argc, char** argv) {
  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends out of any program either process might exec.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return system_failure();
  const pid_t child = ::fork();
  if (child < 0) {
    const int fork_error = errno;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    errno = fork_error;
    return system_failure();
  }
  // stderr is pointed at the pipe before Qt starts, so anything Qt writes, even before an abort,
  // reaches the parent.
  if (child == 0) {
    // The child only starts the toolkit and ends without unwinding anything it inherited.
    ::dup2(pipe_fds[1], STDERR_FILENO);
    int child_argc = argc;
    QGuiApplication probe(child_argc, argv);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // The parent's write end is closed first; otherwise read_all would never see end of file.
  const std::string said = read_all(pipe_fds[0]);
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return system_failure();
  }
  // Only a normal exit with status 0 counts as success.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string reason = one_line(said);
  if (reason.empty()) {
    reason = WIFSIGNALED(status) ? "the UI toolkit could not start (signal " +
                                       std::to_string(WTERMSIG(status)) + ")"
                                 : "the UI toolkit could not start";
  }
  return Probe(boost::system::in_place_error, std::move(reason));
}

UiToolkit::UiToolkit(int& argc, char** argv)
    : application(std::make_unique<QApplication>(argc, argv)) {
  // The application keeps running when its last window closes.
  QGuiApplication::setQuitOnLastWindowClosed(false);
}

UiToolkit::~UiToolkit() = default;

}  // namespace qm::client
