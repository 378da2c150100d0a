#pragma once

#include <functional>

#include "main_window.h"
#include "ui/errc.h"
#include "ui/render/window.h"

class QWindow;

namespace qm::client {

class Tray;

// How the main window leaves and comes back: the close button, the tray, a second launch and
// --minimize-after. UI thread only.

// Makes the window visible, raises and activates it. Fails when the window system gave it no
// native window: Qt only logs that, and would count the window as shown while nothing is.
[[nodiscard]] ui::Result<void> show_native_window(QWindow& qt_window);

using ShowNativeWindow = std::function<ui::Result<void>(QWindow&)>;

// Clears `window_hidden`, takes the window out of the minimised state only (a maximised or
// full-screen window stays so) and shows it with `show`. A window that cannot be shown stays
// hidden and the failure goes to standard error alone: there is no window to tell it in.
void bring_window_to_front(MainWindow& window, QWindow& qt_window,
                           const ShowNativeWindow& show = show_native_window);

// Minimises the window, keeping whether it was maximised or full-screen for its return.
void minimise_window(QWindow& qt_window);

// The close button: hides the window into the tray while the tray's icon can bring it back,
// else minimises it and keeps it open. Stops a microphone test either way.
[[nodiscard]] ui::Window::CloseAnswer answer_close_request(MainWindow* window, QWindow& qt_window,
                                                           const Tray* tray);

}  // namespace qm::client
