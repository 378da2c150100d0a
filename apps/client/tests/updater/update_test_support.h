/*
 * Helpers shared by the updater tests. sign_release builds a manifest for the given installer
 * bytes and signs it with the test key. verify_with_test_key checks manifests against the test
 * public key at a chosen clock. test_environment starts from the built-in updater settings, then
 * trusts a test certificate, sends port-443 connections to a loopback port and installs the
 * test-key check.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "client/src/updater/update_check.h"
#include "client/src/updater/update_signature.h"
#include "http/testing/test_certificate.h"
#include "identity/sha256.h"
#include "identity/testing/update_test_key.h"
#include "readers/hex.h"

namespace qm::client::updater::testing {

// Every signed manifest points here. Its host is localhost on the default HTTPS port, so the
// connector in test_environment redirects it to the test server.
inline constexpr char kInstallerUrl[] =
    "https://localhost/updates/stable/linux-x86_64/Quillmoor-Setup.run";

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// Whole seconds since the epoch, truncated, in the same unit as the manifest's expires_unix field.
inline std::uint64_t unix_now() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// A manifest for `installer` and its signature file, signed with the test key.
struct SignedRelease {
  std::string manifest;
  std::string signature;
};

struct ReleaseFields {
  std::string version = "0.2.8";
  std::uint64_t sequence = 1;
  // A default member initializer runs each time ReleaseFields is constructed, so a default release
  // expires one day after it is made.
  std::uint64_t expires_unix = unix_now() + 86400;
  std::string sha256{};  // the installer's when empty
  std::string target = "linux-x86_64";
};

inline SignedRelease sign_release(std::span<const std::uint8_t> installer,
                                  const ReleaseFields& fields = {}) {
  // An explicit sha256 lets a test sign a digest that doesn't match the installer; size_bytes is
  // always the real installer length.
  const std::string sha256 =
      fields.sha256.empty() ? readers::to_hex(identity::Sha256::of(installer)) : fields.sha256;
  SignedRelease release;
  release.manifest = R"({"schema":1,"app_id":"Quillmoor","channel":"stable","target":")" +
                     fields.target + R"(","version":")" + fields.version + R"(","sequence":)" +
                     std::to_string(fields.sequence) + R"(,"expires_unix":)" +
                     std::to_string(fields.expires_unix) + R"(,"installer_url":")" + kInstallerUrl +
                     R"(","size_bytes":)" + std::to_string(installer.size()) + R"(,"sha256":")" +
                     sha256 + R"("})";
  const auto key = identity::testing::update_test_key();
  const auto signature =
      identity::testing::sign_release(bytes_of(release.manifest), key.secret_key);
  // The trailing newline makes the text look like a signature file; the verifier trims white
  // space, as the signature tests show.
  release.signature = readers::to_hex(signature) + "\n";
  return release;
}

// The manifest check with the test key and the given wall clock.
inline VerifyManifest verify_with_test_key(SystemClock clock = [] {
  return std::chrono::system_clock::now();
}) {
  // The clock is moved into the closure. The key passed is the bare hex form without CRLF.
  return [clock = std::move(clock)](std::span<const std::uint8_t> manifest,
                                    std::span<const std::uint8_t> signature,
                                    const std::optional<std::string>& host) {
    return verify_update_signature(manifest, signature, host,
                                   identity::testing::kUpdateTestPublicKeyHex, clock);
  };
}

// The updater's own settings, except that it trusts `certificate`, reaches every host's port 443
// at the loopback `port`, and checks manifests with the test key.
inline UpdaterEnvironment test_environment(runtime::RuntimeHandle runtime,
                                           const http::testing::TestCertificate& certificate,
                                           std::uint16_t port, const runtime::Clock* clock) {
  UpdaterEnvironment environment = built_in_updater_environment(std::move(runtime));
  environment.clock = clock;
  // The trust anchors come from the test certificate alone, and the pinned certificate text is
  // emptied.
  environment.roots = http::TrustAnchors::from_pem(certificate.certificate).value();
  environment.pinned_certificate_pem.clear();
  environment.limits.connector =
      [port = std::to_string(port)](
          std::string_view, std::string_view host_port) -> std::optional<http::ConnectTarget> {
    if (host_port != "443") return std::nullopt;
    return http::ConnectTarget{"127.0.0.1", port};
  };
  environment.verify = verify_with_test_key();
  return environment;
}

}  // namespace qm::client::updater::testing
