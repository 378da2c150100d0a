/*
 * Binds `animation_duration` to `motion_off`, giving 0 ms or 160 ms.
 */
#include "client/ui/window/ui_state.h"

namespace qm::client {

UiState::UiState() {
  animation_duration.set_binding(
      [this] { return motion_off.get() ? std::chrono::milliseconds(0) : kAnimationDuration; });
}

}  // namespace qm::client
