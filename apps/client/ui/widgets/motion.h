#pragma once

#include <chrono>

#include "client/ui/window/ui_state.h"
#include "ui/anim/animated.h"

namespace qm::client {

// How controls fade their fill and border colours: linearly over the window's animation
// duration, so at once while motion is off. Read when a change starts, so a binding that
// uses it follows the motion setting.
[[nodiscard]] inline ui::Transition icon_button_transition(const UiState& ui) {
  return ui::Transition{.delay = std::chrono::milliseconds(0),
                        .duration = ui.animation_duration.get(),
                        .easing = ui::Easing::linear()};
}

}  // namespace qm::client
