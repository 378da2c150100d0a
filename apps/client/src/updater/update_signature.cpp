/*
 * Verifies a release manifest against its hexadecimal signature file and an update key, and turns
 * each failure into one status-line text. Both public forms go through verify_with. It decodes the
 * signature, then the key, then reads the clock. Only then does it call
 * identity::verify_release_manifest, with a policy whose floor is 0.0.0 and whose minimum sequence
 * is 0. The limits against the running version and the update history are left to later checks.
 */
#include "client/src/updater/update_signature.h"

#include <algorithm>

#include "readers/hex.h"
#include "readers/text.h"

namespace qm::client::updater {
namespace {

using identity::ReleaseManifest;
using Clock = std::chrono::system_clock;

constexpr char kBadSignature[] = "Некорректная подпись обновления";
constexpr char kBadKey[] = "Ключ обновлений повреждён";
constexpr char kClockBefore1970[] = "Проверьте системное время Windows";
constexpr char kRejected[] =
    "Обновление отклонено: подпись, срок действия или параметры выпуска не прошли проверку";

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> decode_hex_text(std::string_view text) {
  const auto bytes = readers::from_hex(readers::trim_white_space(text));
  // Trimming comes first, then the whole text must decode and give exactly N bytes; a text giving
  // 63 or 65 bytes where 64 are needed fails just like bad digits.
  if (!bytes || bytes->size() != N) return std::nullopt;
  std::array<std::uint8_t, N> decoded{};
  std::ranges::copy(*bytes, decoded.begin());
  return decoded;
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

UpdateResult<ReleaseManifest> verify_with(std::span<const std::uint8_t> manifest,
                                          std::span<const std::uint8_t> signature_file,
                                          const std::optional<std::string>& expected_host,
                                          std::string_view key_text, const SystemClock& clock) {
  const auto signature = decode_update_signature(as_text(signature_file));
  if (!signature) {
    return kBadSignature;
  }
  const auto key = decode_hex_text<identity::kUpdateKeyBytes>(key_text);
  if (!key) {
    return kBadKey;
  }
  const auto since_1970 = clock().time_since_epoch();
  // A time before the epoch would wrap to a huge value in the unsigned cast below, so it is
  // refused here with its own text.
  if (since_1970 < Clock::duration::zero()) {
    return kClockBefore1970;
  }
  const identity::ManifestPolicy policy{
      .floor_version = "0.0.0",
      .expected_host = expected_host,
      .minimum_sequence = 0,
      .now = static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::seconds>(since_1970).count()),
  };
  // Any rejection by the identity check, whatever its cause, collapses into the one kRejected
  // text.
  auto verified = identity::verify_release_manifest(manifest, *signature, *key, policy);
  if (!verified) {
    return kRejected;
  }
  return std::move(*verified);
}

}  // namespace

std::optional<std::array<std::uint8_t, identity::kUpdateSignatureBytes>> decode_update_signature(
    std::string_view text) {
  return decode_hex_text<identity::kUpdateSignatureBytes>(text);
}

UpdateResult<ReleaseManifest> verify_update_signature(
    std::span<const std::uint8_t> manifest, std::span<const std::uint8_t> signature_file,
    const std::optional<std::string>& expected_host) {
  // The built-in key and the live system clock; this is the only form a distribution build has.
  return verify_with(manifest, signature_file, expected_host, kUpdateKey,
                     [] { return Clock::now(); });
}

#if !QUILLMOOR_DISTRIBUTION_BUILD
UpdateResult<ReleaseManifest> verify_update_signature(
    std::span<const std::uint8_t> manifest, std::span<const std::uint8_t> signature_file,
    const std::optional<std::string>& expected_host, std::string_view key_text,
    const SystemClock& clock) {
  return verify_with(manifest, signature_file, expected_host, key_text, clock);
}
#endif

}  // namespace qm::client::updater
