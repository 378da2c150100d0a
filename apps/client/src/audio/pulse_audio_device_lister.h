#pragma once

#include "client/src/audio/audio_devices.h"

namespace qm::client {

// Lists the devices of the PulseAudio server: connects, enumerates and disconnects each time.
class PulseAudioDeviceLister final : public AudioDeviceLister {
 public:
  [[nodiscard]] audio::AudioResult<audio::AudioDeviceNames> list_devices() override;
};

}  // namespace qm::client
