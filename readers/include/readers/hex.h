#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::readers {

// Lower-case hexadecimal, the high half of each byte first.
[[nodiscard]] std::string to_hex(std::span<const std::uint8_t> bytes);

// Hexadecimal text of either letter case with an even number of digits; nullopt otherwise.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> from_hex(std::string_view text);

}  // namespace qm::readers
