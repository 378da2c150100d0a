#pragma once

#include <algorithm>
#include <cmath>

namespace qm::audio {

// Every stage keeps samples in -1..1.
[[nodiscard]] inline float clamp_sample(float sample) noexcept {
  return std::clamp(sample, -1.0f, 1.0f);
}

// A NaN or infinite sample (a broken driver, a decoder fault) becomes silence instead of
// poisoning every sum it enters.
[[nodiscard]] inline float sanitize_sample(float sample) noexcept {
  return std::isfinite(sample) ? clamp_sample(sample) : 0.0f;
}

}  // namespace qm::audio
