#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::identity {

// A version in the strict syntax of Semantic Versioning 2.0.0.
//
// The order is total: major, minor and patch numerically; then a version without a pre-release
// above one with it, pre-release identifiers compared left to right (all-digit ones by value and
// below the others, the others in ASCII order, the longer list above when all shared ones are
// equal); then build metadata, which the standard ignores but this order does not: a version
// without it is below one with it, and identifiers compare as pre-release ones, except that
// all-digit ones of equal value put the shorter written form first. So 1.2.3 < 1.2.3+1, and two
// versions are equal only when they are written alike.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  [[nodiscard]] std::strong_ordering operator<=>(const SemanticVersion& other) const;
  [[nodiscard]] bool operator==(const SemanticVersion& other) const = default;
};

// The version, or nullopt for anything outside the strict syntax: no leading "v", no white
// space, no leading zeros in major, minor, patch or numeric pre-release identifiers (build
// identifiers may have them), no empty identifier, and the three numbers within 64 bits.
[[nodiscard]] std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace qm::identity
