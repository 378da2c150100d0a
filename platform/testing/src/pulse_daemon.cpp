#include "platform/testing/pulse_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

extern char** environ;

namespace qm::platform::testing {

namespace fs = std::filesystem;

std::optional<fs::path> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

PrivatePulseDaemon::PrivatePulseDaemon(const fs::path& program, fs::path folder)
    : folder_(std::move(folder)) {
  std::ofstream(folder_ / "daemon.pa", std::ios::trunc)
      << "load-module module-native-protocol-unix socket=" << (folder_ / "native").string()
      << " auth-anonymous=1\n"
         "load-module module-null-sink sink_name=qm_speaker "
         "sink_properties=device.description=QmSpeaker\n"
         "load-module module-null-sink sink_name=qm_micsink "
         "sink_properties=device.description=QmMicSink\n"
         "load-module module-remap-source source_name=qm_mic "
         "master=qm_micsink.monitor source_properties=device.description=QmMic\n"
         "set-default-sink qm_speaker\n"
         "set-default-source qm_mic\n";
  std::vector<std::string> args = {program.string(),
                                   "-n",
                                   "-F",
                                   (folder_ / "daemon.pa").string(),
                                   "--daemonize=no",
                                   "--exit-idle-time=-1",
                                   "--use-pid-file=no",
                                   "--disable-shm=yes"};
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("HOME=") && !text.starts_with("XDG_RUNTIME_DIR=")) env.emplace_back(text);
  }
  env.push_back("HOME=" + folder_.string());
  env.push_back("XDG_RUNTIME_DIR=" + folder_.string());
  std::vector<char*> argv;
  std::vector<char*> envp;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log_path = (folder_ / "daemon.log").string();
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

PrivatePulseDaemon::~PrivatePulseDaemon() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string PrivatePulseDaemon::server() const { return "unix:" + (folder_ / "native").string(); }

std::string PrivatePulseDaemon::log() const {
  std::ifstream in(folder_ / "daemon.log", std::ios::binary);
  if (!in) return "<missing>";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace qm::platform::testing
