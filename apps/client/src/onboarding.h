#pragma once

#include <cstdint>
#include <string>

namespace qm::client {

// The identity creation sequence: 32 ticks of 90 ms, decoration only (never derived from the key).
inline constexpr std::uint32_t kIdentitySequenceTicks = 32;

// The progress shown after `tick` ticks: tick / 32.
[[nodiscard]] float identity_sequence_progress(std::uint32_t tick);

// Six 8-digit upper-case hexadecimal numbers on two lines, made from the tick number.
[[nodiscard]] std::string identity_digits(std::uint32_t tick);

}  // namespace qm::client
