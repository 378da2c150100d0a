#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_error.h"
#include "platform/audio/device_layer.h"

namespace qm::audio {

namespace device = platform::audio;

// The rate of everything between the device callbacks and the voice stream.
inline constexpr std::uint32_t kEngineRate = 48000;

// The stream configuration chosen for a device.
struct StreamChoice {
  std::uint32_t rate = 0;      // Hz
  std::uint16_t channels = 0;  // 1 to 8
  device::SampleFormat format = device::SampleFormat::f32;

  friend bool operator==(const StreamChoice&, const StreamChoice&) = default;
};

// The devices' names, each list in the device layer's order.
struct AudioDeviceNames {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

// Connects, lists both directions and disconnects. Blocking: for the runtime's blocking pool.
[[nodiscard]] AudioResult<AudioDeviceNames> list_audio_devices(const device::HostFactory& hosts);

// The device of that direction with exactly this name (the first one, when names repeat), or
// the system default when no name is given.
[[nodiscard]] AudioResult<std::shared_ptr<device::Device>> find_audio_device(
    device::Host& host, const std::optional<std::string>& name, device::Direction direction);

// The supported configuration closest to 48 kHz, then with the fewest channels, then f32.
[[nodiscard]] AudioResult<StreamChoice> choose_stream_config(const device::Device& device,
                                                             device::Direction direction);

}  // namespace qm::audio
