#pragma once

#include <cstdint>
#include <limits>

namespace qm::ui {

enum class Orientation : std::uint8_t { Horizontal = 0, Vertical = 1 };

inline constexpr float kMaxLength = std::numeric_limits<float>::max();

// The layout limits a component reports along one orientation, in logical pixels. The
// field order is part of the component interface.
struct SizeLimits {
  float max = kMaxLength;
  float max_percent = 100;
  float min = 0;
  float min_percent = 0;
  float preferred = 0;
  // Share of surplus space relative to the siblings.
  float stretch = 1;

  friend bool operator==(const SizeLimits&, const SizeLimits&) = default;
};

inline constexpr SizeLimits kUnconstrainedLimits{};

// Exactly `length`: min = max = length, the rest unconstrained.
[[nodiscard]] constexpr SizeLimits fixed_limits(float length) {
  return SizeLimits{.max = length, .min = length};
}

// Caps max at the largest float and max_percent at 100, raises min, min_percent and
// preferred to at least 0 and caps stretch at 1. Not-a-number counts as out of range.
[[nodiscard]] SizeLimits normalise_limits(SizeLimits limits);

}  // namespace qm::ui
