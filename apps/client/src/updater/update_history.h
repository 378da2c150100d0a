#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "client/build_config.h"
#include "client/src/updater/updates_folder.h"
#include "identity/release_manifest.h"

namespace qm::client::updater {

// The last release manifest this installation accepted; what keeps it from going backwards.
struct History {
  std::uint64_t sequence = 0;   // 0: none accepted yet
  std::string version;          // as written in that manifest
  std::string manifest_sha256;  // of its exact bytes, 64 lower-case hexadecimal digits
  // "https://" and the update host as the URL parser serialises it, without a port.
  std::string origin;

  [[nodiscard]] bool operator==(const History&) const = default;
};

// What the update check does next with an accepted manifest.
struct PreparedUpdate {
  bool newer = false;  // its version is above the running one
  // A Quillmoor-Setup.run already in the folder that matches the manifest; only when newer.
  std::optional<std::filesystem::path> installer;
};

// history.json: one object with exactly the four keys in any order, or an array of the four
// values in declaration order, read as strictly as a manifest.
[[nodiscard]] std::optional<History> read_history(std::string_view bytes);

// Compact JSON, keys in declaration order, no white space; only the quotation mark, the
// backslash and control characters escaped. Fails for text that is not valid UTF-8.
[[nodiscard]] UpdateResult<std::string> write_history(const History& history);

// The history in the locked folder; the empty one when there is none. A damaged file is never
// repaired or reset: it stops every check until someone removes it.
[[nodiscard]] UpdateResult<History> load_update_history(const UpdatesFolder& updates);

// Whether the verified manifest may be used: never below the running version, the recorded
// sequence or the recorded version, and the recorded sequence only with the recorded digest.
// Gives `newer`.
[[nodiscard]] UpdateResult<bool> check_update_version(const identity::ReleaseManifest& manifest,
                                                      std::string_view manifest_sha256,
                                                      const History& history,
                                                      std::string_view running_version = kVersion);

// Checks the manifest against the history, records it (before any download, and whether or not
// the user installs it) and looks for an installer prepared earlier. Blocks.
[[nodiscard]] UpdateResult<PreparedUpdate> prepare_update_history(
    const UpdatesFolder& updates, const identity::ReleaseManifest& manifest,
    const std::string& manifest_sha256, const std::string& origin);

}  // namespace qm::client::updater
