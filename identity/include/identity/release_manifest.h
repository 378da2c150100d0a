#pragma once

#include <boost/assert/source_location.hpp>
#include <boost/system/result.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::identity {

// A release of the client as its publisher signed it. The field order is the order of the JSON
// array form.
struct ReleaseManifest {
  std::uint32_t schema = 0;
  std::string app_id;
  std::string channel;
  std::string target;
  std::string version;
  std::uint64_t sequence = 0;
  std::uint64_t expires_unix = 0;
  std::string installer_url;
  std::uint64_t size_bytes = 0;
  std::string sha256;
};

inline constexpr std::size_t kMaxManifestBytes = 16384;
inline constexpr std::uint64_t kMaxInstallerBytes = 268435456;
// The only platform this build installs releases for.
inline constexpr std::string_view kUpdateTarget = "linux-x86_64";

inline constexpr std::size_t kUpdateSignatureBytes = 64;
inline constexpr std::size_t kUpdateKeyBytes = 32;

// What the caller expects of a manifest.
struct ManifestPolicy {
  std::string floor_version;  // the manifest's version must be greater
  // The installer URL's host, as the URL parser serialises it; without one no URL passes.
  std::optional<std::string> expected_host;
  std::uint64_t minimum_sequence = 0;  // the manifest's sequence must be greater
  std::uint64_t now = 0;               // whole seconds since 1970-01-01 00:00:00 UTC
};

enum class ManifestRejection {
  Signature,  // the key is not a valid point, or the signature does not verify
  Format,     // too long, not a manifest document, or its version or URL does not parse
  Policy,     // the floor does not parse, or a field breaks a rule
};

// Called by result::value() on a rejection: reading a value that is not there is a bug.
[[noreturn]] void throw_exception_from_error(ManifestRejection rejection,
                                             const boost::source_location& location);

// The manifest document: one JSON object with exactly the ten keys, each once, in any order, or
// an array of exactly the ten values in declaration order; integers unsigned and within their
// field's range (no sign, fraction or exponent); texts valid UTF-8; no byte order mark; nothing
// but white space after the value. Checks no field rule.
[[nodiscard]] std::optional<ReleaseManifest> read_release_manifest(std::string_view bytes);

// Checks the signature over the exact bytes, then reads them and applies every field rule. Pure.
//
// The Ed25519 check is libsodium's strict one: S must be below the group order, neither R nor
// the key may be of small order, and the key must be canonically encoded. It then compares the
// encoding of the computed R with the signature's R bytes rather than the two points, so it
// also refuses a non-canonical encoding of R, which the comparison of points would let pass.
// Publishers sign with standard Ed25519, which never produces one.
[[nodiscard]] boost::system::result<ReleaseManifest, ManifestRejection> verify_release_manifest(
    std::span<const std::uint8_t> bytes,
    std::span<const std::uint8_t, kUpdateSignatureBytes> signature,
    std::span<const std::uint8_t, kUpdateKeyBytes> public_key, const ManifestPolicy& policy);

}  // namespace qm::identity
