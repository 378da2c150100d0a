#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "client/build_config.h"
#include "client/src/updater/updates_folder.h"
#include "http/client.h"
#include "http/trust_anchors.h"
#include "identity/release_manifest.h"
#include "runtime/clock.h"
#include "runtime/runtime.h"

namespace qm::client::updater {

// Under the update origin; the target part names this build's platform.
inline constexpr char kUpdatePath[] = "/updates/stable/linux-x86_64";
inline constexpr std::size_t kManifestCapBytes = identity::kMaxManifestBytes;
inline constexpr std::size_t kSignatureCapBytes = 256;

// The manifest check against the update key and the clock (verify_update_signature).
using VerifyManifest = std::function<UpdateResult<identity::ReleaseManifest>(
    std::span<const std::uint8_t> manifest, std::span<const std::uint8_t> signature,
    const std::optional<std::string>& expected_host)>;

// What the update check and the installation work with. built_in_updater_environment() gives
// the program's own; tests change the trust anchors, the clock, the time-outs, the connector
// and the manifest check, and in builds that do not ship they may watch the hand-off.
struct UpdaterEnvironment {
  explicit UpdaterEnvironment(runtime::RuntimeHandle runtime) : runtime(std::move(runtime)) {}

  runtime::RuntimeHandle runtime;
  const runtime::Clock* clock = nullptr;  // the update client's time-outs; outlives the tasks
  std::shared_ptr<const http::TrustAnchors> roots;
  // One more anchor, for a client of exactly pinned_origin only; empty for none.
  std::string pinned_certificate_pem;
  std::string pinned_origin;
  http::Limits limits;
  runtime::Clock::duration installer_timeout = std::chrono::seconds(300);
  VerifyManifest verify;
#if !QUILLMOOR_DISTRIBUTION_BUILD
  // Runs between the installer's final check and its start.
  std::function<void()> after_installer_verified;
  // Runs once the download is on the disk, before it is moved onto the installer's name.
  std::function<void()> before_installer_moved;
#endif
};

// The public roots, plus the built-in certificate when the update origin is the default
// server's; connect 10 s, 30 s per request, 300 s for the installer; https only; the
// "Quillmoor/<version>" user agent; the built-in update key and the system clock.
[[nodiscard]] UpdaterEnvironment built_in_updater_environment(runtime::RuntimeHandle runtime);

// A verified installer, ready in the updates folder.
struct DownloadedUpdate {
  std::filesystem::path installer;
  std::string version;
};

struct NoUpdate {};

// A failed check: one sentence for the status line.
struct CheckFailed {
  std::string text;
};

using CheckOutcome = std::variant<CheckFailed, NoUpdate, DownloadedUpdate>;

// The whole check: base URL, client, update lock, manifest and signature, their checks, the
// history, the installer download with its size and SHA-256 checks, and the pending files. The
// lock is held to the end. Nothing is retried and nothing is posted. Must run in a runtime task.
[[nodiscard]] boost::asio::awaitable<CheckOutcome> check_and_download_update(
    UpdaterEnvironment environment, std::filesystem::path data_folder, std::string server_address);

// A small answer of the update server, read whole: status 200 and at most `cap_bytes`, whether
// the length was declared or only found while reading.
[[nodiscard]] boost::asio::awaitable<UpdateResult<std::vector<std::uint8_t>>> fetch_update_file(
    http::StreamedReply reply, std::size_t cap_bytes);

// The status-line text of a request that got no reply: the server could not be reached (also
// for a time-out and a refused certificate), or the secure connection failed once it stood.
[[nodiscard]] std::string transport_failure_text(const boost::system::error_code& error);

}  // namespace qm::client::updater
