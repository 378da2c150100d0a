/*
 * Gives the wait before another voice attempt: 2 s after zero or one attempts, 4 s after two, and
 * none from three on.
 */
#include "client/src/voice/voice_retry.h"

#include <algorithm>

namespace qm::client {

std::optional<std::chrono::seconds> voice_retry_delay(std::uint8_t attempts) {
  constexpr std::uint8_t kMaxAttempts = 3;
  if (attempts >= kMaxAttempts) return std::nullopt;
  return std::chrono::seconds(1 << std::max<int>(attempts, 1));
}

}  // namespace qm::client
