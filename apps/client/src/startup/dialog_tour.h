#pragma once

#include <chrono>

#include "client/ui/window/main_window.h"

namespace qm::client {

// For the memory measurement of a session that has seen everything: opens the settings page and
// every dialog once, one after another, and closes the last. Each stays open for `dwell` so
// that it is laid out and painted. UI thread; stops early when the window goes.
void tour_every_dialog(WindowHandle window, std::chrono::milliseconds dwell);

}  // namespace qm::client
