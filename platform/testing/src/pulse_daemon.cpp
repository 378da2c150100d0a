#include "platform/testing/pulse_daemon.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace qm::platform::testing {

namespace fs = std::filesystem;

namespace {

// Writes the daemon's start-up script into `folder` and returns the daemon's arguments.
std::vector<std::string> daemon_arguments(const fs::path& folder) {
  std::ofstream(folder / "daemon.pa", std::ios::trunc)
      << "load-module module-native-protocol-unix socket=" << (folder / "native").string()
      << " auth-anonymous=1\n"
         "load-module module-null-sink sink_name=qm_speaker "
         "sink_properties=device.description=QmSpeaker\n"
         "load-module module-null-sink sink_name=qm_micsink "
         "sink_properties=device.description=QmMicSink\n"
         "load-module module-remap-source source_name=qm_mic "
         "master=qm_micsink.monitor source_properties=device.description=QmMic\n"
         "set-default-sink qm_speaker\n"
         "set-default-source qm_mic\n";
  // Shared memory stays on, as a desktop daemon has it: the streams' audio then travels in it,
  // with a shared ring buffer for the socket, and the daemon's main loop, which gets no real-time
  // priority, copies and reads far less for each request.
  return {"-n",
          "-F",
          (folder / "daemon.pa").string(),
          "--daemonize=no",
          "--exit-idle-time=-1",
          "--use-pid-file=no"};
}

}  // namespace

PrivatePulseDaemon::PrivatePulseDaemon(const fs::path& program, fs::path folder)
    : folder_(std::move(folder)),
      process_(program, daemon_arguments(folder_), folder_ / "daemon.log",
               {.environment = environment_with(
                    {"HOME=" + folder_.string(), "XDG_RUNTIME_DIR=" + folder_.string()},
                    {"HOME", "XDG_RUNTIME_DIR"})}) {}

std::string PrivatePulseDaemon::server() const { return "unix:" + (folder_ / "native").string(); }

std::string PrivatePulseDaemon::log() const {
  std::ifstream in(folder_ / "daemon.log", std::ios::binary);
  if (!in) return "<missing>";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace qm::platform::testing
