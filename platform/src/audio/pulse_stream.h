#pragma once

#include <pulse/stream.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/audio/device_layer.h"
#include "pulse_connection.h"

namespace qm::platform::audio::pulse {

// Where a stream plays or records.
struct Target {
  std::string device;  // libpulse's name of the sink or source
  Direction direction = Direction::output;
  // Follows the system's default device instead of staying on `device`.
  bool follow_default = false;
};

[[nodiscard]] LayerResult<std::unique_ptr<Stream>> build_stream(
    std::shared_ptr<Connection> connection, const Target& target, const StreamConfig& config,
    InputCallback input, OutputCallback output, ErrorCallback error);

}  // namespace qm::platform::audio::pulse
