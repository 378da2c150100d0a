#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace qm::client {

// The volumes the UI publishes to the network worker as one watched value.
struct VolumeSettings {
  std::map<std::string, std::uint16_t> user_volumes;  // account id to percent, 0 to 200
  std::uint16_t microphone_volume = 100;              // percent, 0 to 1000

  friend bool operator==(const VolumeSettings&, const VolumeSettings&) = default;
};

}  // namespace qm::client
