// Downloads and verifies a 256 MiB installer from the reference server, which runs as its own
// process so that only the client is measured; then times verify_installer over the file and
// the hand-off's sealed copy of it.
// Prints wall time, CPU time and the growth of the peak resident set during the download.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "client/src/updater/update_check.h"
#include "client/src/updater/update_signature.h"
#include "http/testing/test_certificate.h"
#include "identity/release_manifest.h"
#include "platform/files.h"
#include "test_release.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kInstallerBytes = 256ULL * 1024 * 1024;

// A "Vm...:" line of /proc/self/status, in KiB.
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  }
  return -1;
}

long peak_rss_kib() { return status_kib("VmHWM:"); }

// The peak resident set starts again from the current one.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The server's process, its port read from its first line of output.
pid_t start_server(const fs::path& home, std::uint16_t& port) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(QUILLMOOR_DEVSERVER, QUILLMOOR_DEVSERVER, "--db", (home / "db").c_str(), "--cert",
          (home / "cert.pem").c_str(), "--key", (home / "key.pem").c_str(), "--updates",
          (home / "release").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  unsigned value = 0;
  if (std::fscanf(lines, "%u", &value) != 1) std::exit(1);
  port = static_cast<std::uint16_t>(value);
  return pid;
}

}  // namespace

int main() {
  const fs::path home =
      fs::temp_directory_path() / ("quillmoor-update-bench-" + std::to_string(getpid()));
  fs::create_directories(home);
  const auto certificate = qm::http::testing::make_test_certificate();
  std::ofstream(home / "cert.pem") << certificate.certificate;
  std::ofstream(home / "key.pem") << certificate.private_key;
  qm::devserver::testing::TestRelease release;
  release.installer = QUILLMOOR_STUB_INSTALLER;
  release.installer_bytes = kInstallerBytes;
  qm::devserver::testing::write_test_release(home / "release", release);
  std::uint16_t port = 0;
  const pid_t server = start_server(home, port);

  auto runtime = qm::runtime::Runtime::create().value();
  static const qm::runtime::SteadyClock clock;
  auto environment = qm::client::updater::built_in_updater_environment(runtime.handle());
  environment.roots = qm::http::TrustAnchors::from_pem(certificate.certificate).value();
  environment.pinned_certificate_pem.clear();
  environment.limits.connector = [port = std::to_string(port)](std::string_view, std::string_view) {
    return std::optional<qm::http::ConnectTarget>(qm::http::ConnectTarget{"127.0.0.1", port});
  };

  const long rss_before = peak_rss_kib();
  const double cpu_before = cpu_seconds();
  const auto wall_before = Clock::now();
  auto task = runtime.spawn(qm::client::updater::check_and_download_update(
      environment, home / "data", "https://localhost"));
  if (!task.wait_for(std::chrono::minutes(10))) return 1;
  const auto outcome = task.join_event().poll().value().value();
  const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
  const double cpu = cpu_seconds() - cpu_before;
  const long rss_after = peak_rss_kib();
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  const auto* update = std::get_if<qm::client::updater::DownloadedUpdate>(&outcome);
  if (update == nullptr) {
    std::cerr << "check failed\n";
    return 1;
  }
  std::printf(
      "download+verify of %llu MiB: wall %.2f s, cpu %.2f s, peak RSS %ld -> %ld KiB (+%ld KiB)\n",
      static_cast<unsigned long long>(kInstallerBytes >> 20), wall, cpu, rss_before, rss_after,
      rss_after - rss_before);

  std::ifstream manifest_file(home / "data" / "updates" / "pending-manifest.json");
  const std::string manifest_text((std::istreambuf_iterator<char>(manifest_file)), {});
  const auto manifest = qm::identity::read_release_manifest(manifest_text).value();
  auto folder = qm::platform::Folder::open(home / "data" / "updates").value();
  auto installer = folder.open_for_reading("Quillmoor-Setup.run").value();
  const auto verify_before = Clock::now();
  const bool verified = qm::client::updater::verify_installer(installer, manifest).has_value();
  const double verify_seconds = std::chrono::duration<double>(Clock::now() - verify_before).count();
  std::printf("verify_installer: %s, %.0f MB/s\n", verified ? "ok" : "FAILED",
              static_cast<double>(kInstallerBytes) / 1e6 / verify_seconds);

  // The hand-off copies the installer into sealed memory and verifies the copy; the copy is
  // kernel memory of the installer's size, not part of our resident set.
  auto again = folder.open_for_reading("Quillmoor-Setup.run").value();
  reset_peak_rss();
  const long seal_rss_before = status_kib("VmRSS:");
  const auto seal_before = Clock::now();
  const bool sealed = qm::client::updater::seal_verified_installer(again, manifest).has_value();
  const double seal_seconds = std::chrono::duration<double>(Clock::now() - seal_before).count();
  std::printf("seal_verified_installer: %s, %.0f MB/s, peak RSS +%ld KiB\n",
              sealed ? "ok" : "FAILED", static_cast<double>(kInstallerBytes) / 1e6 / seal_seconds,
              peak_rss_kib() - seal_rss_before);
  fs::remove_all(home);
  return verified && sealed ? 0 : 1;
}
