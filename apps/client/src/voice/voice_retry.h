#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qm::client {

// The voice room the network worker wants to be in again, and when it tries next.
struct VoiceRetry {
  std::optional<std::string> target;  // channel id
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::uint8_t attempts = 0;  // started since the target was set or voice last connected

  void clear() { *this = VoiceRetry{}; }
};

// After a dropped voice connection: the wait before attempt number `attempts` (counted from 0),
// 2 s, 2 s and 4 s; nullopt once three attempts have been made.
[[nodiscard]] std::optional<std::chrono::seconds> voice_retry_delay(std::uint8_t attempts);

}  // namespace qm::client
