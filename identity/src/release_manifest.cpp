/*
 * Checks a signed release manifest before an update is trusted. verify_release_manifest caps the
 * size, checks the detached signature over the raw bytes, and only then parses the JSON record
 * through kManifestFields and applies fields_pass and url_passes. A failed check returns one
 * ManifestRejection. Format covers size, parse and field-syntax failures, Signature a bad
 * signature, and Policy a floor version that does not parse or a field that breaks a rule.
 */
#include "identity/release_manifest.h"

#include <sodium.h>

#include <array>
#include <boost/throw_exception.hpp>
#include <stdexcept>

#include "identity/semantic_version.h"
#include "readers/json_record.h"
#include "readers/text.h"
#include "readers/url.h"
#include "sodium_init.h"

namespace qm::identity {
namespace {

using Rejection = ManifestRejection;
using Verified = boost::system::result<ReleaseManifest, ManifestRejection>;

// Each entry pairs a JSON key with the ReleaseManifest member that read_release_manifest fills
// from it.
constexpr std::array<readers::JsonField<ReleaseManifest>, 10> kManifestFields = {{
    {"schema", &ReleaseManifest::schema},
    {"app_id", &ReleaseManifest::app_id},
    {"channel", &ReleaseManifest::channel},
    {"target", &ReleaseManifest::target},
    {"version", &ReleaseManifest::version},
    {"sequence", &ReleaseManifest::sequence},
    {"expires_unix", &ReleaseManifest::expires_unix},
    {"installer_url", &ReleaseManifest::installer_url},
    {"size_bytes", &ReleaseManifest::size_bytes},
    {"sha256", &ReleaseManifest::sha256},
}};

constexpr std::uint16_t kHttpsPort = 443;

// Passes only an https URL at exactly the expected host, on port 443 written or implied, with no
// user name, password or fragment; the query is not checked.
bool url_passes(const readers::Url& url, const std::optional<std::string>& expected_host) {
  // Without an expected host only a URL without one would pass, and an https URL always has one.
  return url.scheme == "https" && url.host.has_value() && expected_host.has_value() &&
         *url.host == *expected_host && url.username.empty() && url.password.empty() &&
         url.port.value_or(kHttpsPort) == kHttpsPort && !url.fragment.has_value();
}

bool fields_pass(const ReleaseManifest& manifest, const SemanticVersion& version,
                 const SemanticVersion& floor, const readers::Url& url,
                 const ManifestPolicy& policy) {
  // The comparisons are strict, so a version equal to the floor, a sequence equal to
  // minimum_sequence or an expiry equal to now all fail; sha256 must be exactly 64 hex digits,
  // that is 32 bytes.
  return manifest.schema == 1 && manifest.app_id == "Quillmoor" && manifest.channel == "stable" &&
         manifest.target == kUpdateTarget && version > floor && version.pre_release.empty() &&
         manifest.sequence > policy.minimum_sequence && manifest.expires_unix > policy.now &&
         manifest.size_bytes >= 1 && manifest.size_bytes <= kMaxInstallerBytes &&
         url_passes(url, policy.expected_host) && readers::is_hex_digits(manifest.sha256, 64);
}

}  // namespace

// Found by argument lookup when value() is called on a result holding a ManifestRejection; the
// exception text carries only the numeric kind.
void throw_exception_from_error(ManifestRejection rejection,
                                const boost::source_location& location) {
  boost::throw_exception(std::runtime_error("release manifest rejected (kind " +
                                            std::to_string(static_cast<int>(rejection)) + ")"),
                         location);
}

std::optional<ReleaseManifest> read_release_manifest(std::string_view bytes) {
  return readers::read_json_record(bytes, kManifestFields);
}

Verified verify_release_manifest(std::span<const std::uint8_t> bytes,
                                 std::span<const std::uint8_t, kUpdateSignatureBytes> signature,
                                 std::span<const std::uint8_t, kUpdateKeyBytes> public_key,
                                 const ManifestPolicy& policy) {
  // The size is checked first, so an oversized input never reaches the signature check.
  if (bytes.size() > kMaxManifestBytes) {
    return Rejection::Format;
  }
  ensure_sodium();
  // Also refuses a key that is not a canonically encoded point, or one of small order.
  if (crypto_sign_verify_detached(signature.data(), bytes.data(), bytes.size(),
                                  public_key.data()) != 0) {
    return Rejection::Signature;
  }
  // Parsing runs only on bytes whose signature held.
  auto manifest = read_release_manifest(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!manifest) {
    return Rejection::Format;
  }
  // A floor that does not parse comes from the policy, so it is reported as Policy even when the
  // manifest itself is well formed.
  const auto floor = parse_semantic_version(policy.floor_version);
  if (!floor) {
    return Rejection::Policy;
  }
  const auto version = parse_semantic_version(manifest->version);
  const auto url = readers::parse_url(manifest->installer_url);
  if (!version || !url) {
    return Rejection::Format;
  }
  if (!fields_pass(*manifest, *version, *floor, *url, policy)) {
    return Rejection::Policy;
  }
  return std::move(*manifest);
}

}  // namespace qm::identity
