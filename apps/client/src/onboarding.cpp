/*
 * Computes the progress fraction and the changing hexadecimal digits shown during the identity
 * sequence, both from the tick count alone.
 */
#include "onboarding.h"

#include <array>
#include <cstdio>

namespace qm::client {

float identity_sequence_progress(std::uint32_t tick) {
  // Example: tick 8 gives 0.25 and tick 32 gives 1.0.
  return static_cast<float>(tick) * (1.0f / static_cast<float>(kIdentitySequenceTicks));
}

std::string identity_digits(std::uint32_t tick) {
  constexpr std::array<std::uint32_t, 6> kMultipliers = {0x9E3779B9, 0x85EBCA6B, 0xC2B2AE35,
                                                         0x27D4EB2F, 0x165667B1, 0xD3A2646C};
  std::string out;
  for (std::size_t i = 0; i < kMultipliers.size(); ++i) {
    // Two spaces separate the numbers and a newline comes before the fourth, which puts three
    // numbers on each line.
    if (i == 3) {
      out += '\n';
    } else if (i != 0) {
      out += "  ";
    }
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(tick * kMultipliers[i]));
    out += digits;
  }
  return out;
}

}  // namespace qm::client
