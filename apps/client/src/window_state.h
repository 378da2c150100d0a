#pragma once

#include "main_window.h"
#include "ui/render/window.h"

class QWindow;

namespace qm::client {

class Tray;

// How the main window leaves and comes back: the close button, the tray, a second launch and
// --minimize-after. UI thread only.

// Clears `window_hidden`, takes the window out of the minimised state only (a maximised or
// full-screen window stays so), shows, raises and activates it.
void bring_window_to_front(MainWindow& window, QWindow& qt_window);

// Minimises the window, keeping whether it was maximised or full-screen for its return.
void minimise_window(QWindow& qt_window);

// The close button: hides the window into the tray while the tray's icon can bring it back,
// else minimises it and keeps it open. Stops a microphone test either way.
[[nodiscard]] ui::Window::CloseAnswer answer_close_request(MainWindow* window, QWindow& qt_window,
                                                           const Tray* tray);

}  // namespace qm::client
