#pragma once

#include <memory>

#include "client/src/audio/audio_devices.h"
#include "client/src/voice/media_stack.h"

namespace qm::client {

// Lists the devices of the PulseAudio server through the media module: connects, enumerates and
// disconnects each time.
class PulseAudioDeviceLister final : public AudioDeviceLister {
 public:
  explicit PulseAudioDeviceLister(std::shared_ptr<const MediaStack> media)
      : media_(std::move(media)) {}

  [[nodiscard]] audio::AudioResult<audio::AudioDeviceNames> list_devices() override;

 private:
  std::shared_ptr<const MediaStack> media_;
};

}  // namespace qm::client
