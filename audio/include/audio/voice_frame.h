#pragma once

#include <cstddef>

namespace qm::audio {

// 20 ms at 48 kHz: one frame of voice audio, the unit the media clock, the encoder and the mixer
// work in.
inline constexpr std::size_t kVoiceFrame = 960;

}  // namespace qm::audio
