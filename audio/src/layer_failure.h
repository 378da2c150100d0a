#pragma once

#include "audio/audio_error.h"
#include "platform/audio/device_layer.h"

namespace qm::audio {

// Every failure the device layer reports reaches the user in the layer's own words.
[[nodiscard]] inline AudioError layer_failure(const platform::audio::LayerError& error) {
  return AudioError::audio_device(error.message);
}

}  // namespace qm::audio
