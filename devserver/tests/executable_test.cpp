/*
 * Runs the built program as a child process with its standard output and error on pipes, and
 * checks it from outside: it prints its port, answers HTTP there and exits 0 on SIGTERM; bad
 * command lines end with status 2; help lists each option. ServerProcess owns the child and both
 * read ends. terminate and wait_exit reap the child and clear the pid, so the destructor kills
 * only a child nobody waited for. Reads block until the child writes a line or closes the stream.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <string>
#include <vector>

namespace qm::devserver {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// The program as scripts start it: its first line of output is the port it listens on.
class ServerProcess {
 public:
  // The parent closes both write ends after spawning. Without that, its own copies keep the pipes
  // open and reads never see end of file, even after the child exits. If posix_spawn fails, pid_
  // is -1 and the streams are still opened.
  explicit ServerProcess(std::vector<std::string> args) {
    int fds[2];
    int error_fds[2];
    if (pipe(fds) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    if (pipe(error_fds) != 0) {
      ADD_FAILURE() << "pipe failed";
      close(fds[0]);
      close(fds[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error_fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, error_fds[0]);
    // The program path becomes argv[0], ahead of the caller's arguments. argv holds pointers into
    // args, so args must stay unchanged until posix_spawn returns.
    args.insert(args.begin(), QUILLMOOR_DEVSERVER_PATH);
    std::vector<char*> argv;
    for (auto& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, QUILLMOOR_DEVSERVER_PATH, &actions, nullptr, argv.data(), environ) !=
        0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    close(error_fds[1]);
    output_ = fdopen(fds[0], "r");
    errors_ = fdopen(error_fds[0], "r");
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  // SIGKILL and then waitpid, so a child still running when a test ends is reaped rather than left
  // behind.
  ~ServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (FILE* stream : {output_, errors_}) {
      if (stream != nullptr) {
        fclose(stream);
      }
    }
  }

  // Reads one line of at most 63 characters. A longer line is cut and lacks its trailing newline.
  // An empty string means the stream ended or was never opened.
  [[nodiscard]] std::string first_line() {
    char line[64] = {};
    return output_ != nullptr && fgets(line, sizeof line, output_) != nullptr ? line : "";
  }

  // Everything the program writes to standard output or error until it ends.
  [[nodiscard]] std::string rest_of_output() { return read_all(output_); }
  [[nodiscard]] std::string rest_of_errors() { return read_all(errors_); }

  // Asks for a graceful stop and gives the exit status.
  [[nodiscard]] int terminate() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // pid_ becomes -1 so the destructor does not signal a pid that has already been reaped.
    pid_ = -1;
    return status;
  }

  // Blocks until the child exits on its own, as it does for refused command lines and for --help.
  [[nodiscard]] int wait_exit() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  // Appends chunks of up to 255 characters until end of file, so it returns only once the child
  // has closed the stream, usually by exiting.
  static std::string read_all(FILE* stream) {
    std::string text;
    char chunk[256];
    while (stream != nullptr && fgets(chunk, sizeof chunk, stream) != nullptr) {
      text += chunk;
    }
    return text;
  }

  pid_t pid_ = -1;
  FILE* output_ = nullptr;
  FILE* errors_ = nullptr;
};

TEST(ExecutableTest, PrintsPortServesAndStopsOnTerm) {
  // Port 0 is passed, so the test can learn the listening port only from the first line of output.
  ServerProcess process({"--db", ":memory:", "--port", "0", "--events-wait-ms", "10"});
  const std::string line = process.first_line();
  ASSERT_FALSE(line.empty());
  ASSERT_EQ(line.back(), '\n');
  // stoi stops at the newline: "40123\n" gives 40123.
  const auto port = static_cast<unsigned short>(std::stoi(line));

  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect({asio::ip::make_address("127.0.0.1"), port});
  http::request<http::string_body> request{http::verb::get, "/v1/channels", 11};
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  // The request has no Authorization header, and 401 is the answer the test expects for it.
  EXPECT_EQ(response.result_int(), 401u);

  const int status = process.terminate();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ExecutableTest, RefusesBadCommandLines) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--port", "1"},
      {"--db", ":memory:", "--port", "70000"},
      {"--db", ":memory:", "--cert", "c.pem"},
      {"--db", ":memory:", "--admin", "bob"},
      {"--db", ":memory:", "--frobnicate", "1"},
      {"--db"},
  };
  for (const auto& args : cases) {
    ServerProcess process(args);
    const int status = process.wait_exit();
    EXPECT_TRUE(WIFEXITED(status));
    // The first argument is streamed into the message so a failing case can be told apart; the
    // empty case prints nothing.
    EXPECT_EQ(WEXITSTATUS(status), 2) << (args.empty() ? "" : args.front());
  }
}

TEST(ExecutableTest, HelpListsEveryOptionAndAnUnknownOneShowsItAsAnError) {
  const char* const options[] = {"--db",     "--port",  "--cert",           "--key",
                                 "--origin", "--admin", "--events-wait-ms", "--help"};
  ServerProcess help({"--help"});
  // Output is read to its end before waiting. Otherwise the child could block on a full pipe while
  // the test waits for it to exit.
  const std::string usage = help.rest_of_output();
  int status = help.wait_exit();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(help.rest_of_errors(), "");
  for (const char* option : options) {
    // Each option must start its own line, indented two spaces and followed by a space. For --db
    // the search is for "\n  --db ".
    EXPECT_NE(usage.find(std::string("\n  ") + option + " "), std::string::npos) << option;
  }

  ServerProcess unknown({"--db", ":memory:", "--frobnicate", "1"});
  const std::string errors = unknown.rest_of_errors();
  status = unknown.wait_exit();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(errors.find("--frobnicate"), std::string::npos) << errors;
  // The error stream must contain the whole help text exactly as --help printed it, not only a
  // message naming the unknown option.
  EXPECT_NE(errors.find(usage), std::string::npos) << errors;
  EXPECT_EQ(unknown.rest_of_output(), "");
}

}  // namespace
}  // namespace qm::devserver
