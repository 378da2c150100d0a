/*
 * Brings the platform layer's test file helpers into this namespace and adds from_hex.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"

namespace qm::identity::testing {

using platform::testing::read_bytes;
using platform::testing::TempFolder;
using platform::testing::write_bytes;

// Each pair of hex digits becomes one byte, high digit first; a lone final digit is left out.
[[nodiscard]] inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

}  // namespace qm::identity::testing
