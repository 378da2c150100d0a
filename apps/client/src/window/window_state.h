#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "client/ui/window/main_window.h"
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

// Whether the window sits in the tray; shared with the worker, which skips the microphone's
// levels meanwhile.
using HiddenFlag = std::shared_ptr<std::atomic<bool>>;

// The close button of `platform_window` answers with answer_close_request and the tray `tray()`
// gives at that moment (none before it exists), and notes in `hidden` a window that went into
// the tray.
void answer_close_requests(ui::Window& platform_window, WindowHandle window,
                           std::function<const Tray*()> tray, HiddenFlag hidden);

// A window coming back from the tray or for a second launch: `hidden` is cleared, then
// bring_window_to_front.
void bring_window_back(MainWindow& window, QWindow& qt_window, std::atomic<bool>& hidden);

// The tray's icon and its open entry bring the window back while it lives; quit runs `quit`.
void connect_tray(Tray& tray, std::weak_ptr<ui::Window> platform_window, WindowHandle window,
                  HiddenFlag hidden, std::function<void()> quit);

}  // namespace qm::client
