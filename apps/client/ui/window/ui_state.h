#pragma once

#include <chrono>

#include "ui/property/property.h"

namespace qm::client {

// The state every component of the window reads: controls under an open dialog are inert, and
// animations stop while motion is reduced or the window sits in the tray. The main window
// owns it and hands it down to what it builds.
struct UiState {
  static constexpr std::chrono::milliseconds kAnimationDuration{160};

  UiState();
  UiState(const UiState&) = delete;
  UiState& operator=(const UiState&) = delete;

  ui::Property<bool> modal_open{false};
  ui::Property<bool> motion_off{false};
  // kAnimationDuration, or 0 while motion is off.
  ui::Property<std::chrono::milliseconds> animation_duration;
};

}  // namespace qm::client
