#pragma once

#include <algorithm>

namespace qm::client {

// The onboarding panel's width for a window `width` wide: it follows narrow windows down
// with no minimum.
[[nodiscard]] constexpr float onboarding_panel_width(float width) {
  return std::min(width - 48.0F, 488.0F);
}

// The width of the panel's rows, 32 inside each edge; the steps size everything from it.
[[nodiscard]] constexpr float onboarding_inner_width(float width) {
  return onboarding_panel_width(width) - 64.0F;
}

}  // namespace qm::client
