#pragma once

#include <memory>

#include "platform/audio/device_layer.h"

namespace qm::platform::audio {

// Connects to the PulseAudio server (PULSE_SERVER, else the user's default) with a threaded
// main loop of its own; stream callbacks run on that loop's thread.
[[nodiscard]] LayerResult<std::unique_ptr<Host>> connect_pulse_host();

}  // namespace qm::platform::audio
