#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace qm::client {

// After a dropped voice connection: the wait before attempt number `attempts` (counted from 0),
// 2 s, 2 s and 4 s; nullopt once three attempts have been made.
[[nodiscard]] std::optional<std::chrono::seconds> voice_retry_delay(std::uint8_t attempts);

}  // namespace qm::client
