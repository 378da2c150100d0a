#pragma once

#include <cstdint>
#include <string>

#include "audio/audio_error.h"

namespace qm::audio {

// The Opus error of a failed libopus call: its own codes, -1 to -7, pass unchanged; any other
// value (a missing object while libopus reported success, say) becomes -8, which libopus calls
// "unknown error".
[[nodiscard]] inline AudioError opus_failure(std::string call, int code) {
  const bool libopus_code = code >= -7 && code <= -1;
  return AudioError::opus(std::move(call), libopus_code ? code : -8);
}

}  // namespace qm::audio
