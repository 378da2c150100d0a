#pragma once

#include <cstdint>
#include <type_traits>

namespace qm::audio {

// Device sample values to float on capture and back on playback, for the four sample formats
// the engine accepts. u16 is offset binary: 32768 is silence.
template <class Sample>
concept DeviceSample = std::is_same_v<Sample, float> || std::is_same_v<Sample, std::int32_t> ||
    std::is_same_v<Sample, std::int16_t> || std::is_same_v<Sample, std::uint16_t>;

template <DeviceSample Sample>
[[nodiscard]] constexpr float sample_to_float(Sample value) noexcept {
  if constexpr (std::is_same_v<Sample, float>) {
    return value;
  } else if constexpr (std::is_same_v<Sample, std::int32_t>) {
    return static_cast<float>(value) * 0x1p-31f;
  } else if constexpr (std::is_same_v<Sample, std::int16_t>) {
    return static_cast<float>(value) * 0x1p-15f;
  } else {
    return (static_cast<float>(value) - 32768.0f) * 0x1p-15f;
  }
}

// `sample` is already clamped to -1..1. Integers truncate toward zero; i32 saturates, since
// +1.0 scales to 2^31, one past the largest value.
template <DeviceSample Sample>
[[nodiscard]] constexpr Sample float_to_sample(float sample) noexcept {
  if constexpr (std::is_same_v<Sample, float>) {
    return sample;
  } else if constexpr (std::is_same_v<Sample, std::int32_t>) {
    const float scaled = sample * 0x1p31f;
    if (scaled >= 0x1p31f) return INT32_MAX;
    if (scaled < -0x1p31f) return INT32_MIN;
    return static_cast<std::int32_t>(scaled);
  } else {
    float scaled = sample * 32768.0f;
    if (scaled > 32767.0f) scaled = 32767.0f;
    if (scaled < -32768.0f) scaled = -32768.0f;
    const auto value = static_cast<std::int16_t>(scaled);
    if constexpr (std::is_same_v<Sample, std::int16_t>) {
      return value;
    } else {
      return static_cast<std::uint16_t>(value + 32768);
    }
  }
}

template <DeviceSample Sample>
[[nodiscard]] constexpr Sample silence_sample() noexcept {
  if constexpr (std::is_same_v<Sample, std::uint16_t>) {
    return 32768;
  } else {
    return Sample{};
  }
}

}  // namespace qm::audio
