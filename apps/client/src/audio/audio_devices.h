#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/device_lookup.h"
#include "client/src/window/window_updates.h"
#include "client/ui/window/main_window.h"
#include "runtime/runtime.h"

namespace qm::client {

struct SharedProfile;

using AudioDeviceNames = audio::AudioDeviceNames;

// The system's audio devices by name, as the audio layer reports them. Called on the blocking
// pool; the PulseAudio lister and an in-process fake for tests implement it.
class AudioDeviceLister {
 public:
  virtual ~AudioDeviceLister() = default;
  [[nodiscard]] virtual audio::AudioResult<audio::AudioDeviceNames> list_devices() = 0;
};

// The entries of one device drop-down: "По умолчанию", then the names sorted by their bytes
// without repeats, then the saved name when it is not connected now, so the saved choice
// stays visible.
[[nodiscard]] std::vector<std::string> build_device_entries(
    std::vector<std::string> names, const std::optional<std::string>& saved);

struct DeviceListContext {
  runtime::RuntimeHandle runtime;
  std::shared_ptr<AudioDeviceLister> lister;
  std::shared_ptr<SharedProfile> profile;
  WindowUpdates updates;
};

// Lists the devices on the blocking pool and shows them in both drop-downs with the saved
// choices; a failure only says so in the status line and keeps the lists.
[[nodiscard]] boost::asio::awaitable<void> list_audio_devices_task(DeviceListContext context);

// The window's refresh_devices handler (the settings page opening, "Обновить список"): starts a
// listing and returns at once; each listing delivers its own result. UI thread.
void install_device_list_refresh(MainWindow& window, DeviceListContext context);

}  // namespace qm::client
