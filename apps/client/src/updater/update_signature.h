#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client/build_config.h"
#include "client/src/updater/updates_folder.h"
#include "identity/release_manifest.h"

namespace qm::client::updater {

// The wall clock: std::chrono::system_clock::now, which reads CLOCK_REALTIME.
using SystemClock = std::function<std::chrono::system_clock::time_point()>;

// The signature file's text: hexadecimal digits of either case for exactly 64 bytes, with Unicode
// white space around them. nullopt for anything else. A byte that is not valid UTF-8 is neither
// white space nor a digit, so invalid text is refused with the rest.
[[nodiscard]] std::optional<std::array<std::uint8_t, identity::kUpdateSignatureBytes>>
decode_update_signature(std::string_view text);

// Checks a downloaded (or saved) manifest against its signature file, the built-in update key
// and the system clock, with the floor 0.0.0 and the minimum sequence 0; the version and
// sequence rules against the running version and the history come afterwards. `expected_host`
// is the host of the update base URL the manifest belongs to.
[[nodiscard]] UpdateResult<identity::ReleaseManifest> verify_update_signature(
    std::span<const std::uint8_t> manifest, std::span<const std::uint8_t> signature_file,
    const std::optional<std::string>& expected_host);

#if !QUILLMOOR_DISTRIBUTION_BUILD
// The same with the key text and the clock given, for tests only: a distribution build leaves
// this form out.
[[nodiscard]] UpdateResult<identity::ReleaseManifest> verify_update_signature(
    std::span<const std::uint8_t> manifest, std::span<const std::uint8_t> signature_file,
    const std::optional<std::string>& expected_host, std::string_view key_text,
    const SystemClock& clock);
#endif

}  // namespace qm::client::updater
