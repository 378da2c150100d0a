#pragma once

#include <boost/system/result.hpp>
#include <optional>
#include <string>
#include <vector>

namespace qm::client {

struct AudioDeviceNames {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

// The system's audio devices by name, as the audio layer reports them. Called on the blocking
// pool; the PulseAudio lister and an in-process fake for tests implement it.
class AudioDeviceLister {
 public:
  virtual ~AudioDeviceLister() = default;
  [[nodiscard]] virtual boost::system::result<AudioDeviceNames> list_devices() = 0;
};

// The entries of one device drop-down: "По умолчанию", then the names sorted by their bytes
// without repeats, then the saved name when it is not connected now, so the saved choice
// stays visible.
[[nodiscard]] std::vector<std::string> build_device_entries(
    std::vector<std::string> names, const std::optional<std::string>& saved);

}  // namespace qm::client
