#include "client/src/window/window_state.h"

#include <QWindow>
#include <iostream>

#include "client/ui/window/tray.h"
#include "platform/errc.h"

namespace qm::client {

ui::Result<void> show_native_window(QWindow& qt_window) {
  // Not show(): on a desktop that is showNormal(), which would un-maximise the window.
  qt_window.setVisible(true);
  if (qt_window.handle() == nullptr) {
    // Qt would otherwise count as shown a window that nobody can see.
    qt_window.setVisible(false);
    return ui::errc::window_not_created;
  }
  qt_window.raise();
  qt_window.requestActivate();
  return {};
}

void bring_window_to_front(MainWindow& window, QWindow& qt_window, const ShowNativeWindow& show) {
  window.window_hidden().set(false);
  qt_window.setWindowStates(qt_window.windowStates() & ~Qt::WindowMinimized);
  if (auto shown = show(qt_window); !shown) {
    std::cerr << "Не удалось открыть окно Quillmoor: " << platform::error_text(shown.error())
              << '\n';
  }
}

void minimise_window(QWindow& qt_window) {
  qt_window.setWindowStates(qt_window.windowStates() | Qt::WindowMinimized);
}

ui::Window::CloseAnswer answer_close_request(MainWindow* window, QWindow& qt_window,
                                             const Tray* tray) {
  using Answer = ui::Window::CloseAnswer;
  if (window) window->settings().cancel_microphone_test.call();
  if (!tray || !tray->can_bring_window_back()) {
    // Without an icon in a tray a hidden window could never come back.
    minimise_window(qt_window);
    return Answer::keep_open;
  }
  if (window) {
    window->window_hidden().set(true);
    window->voice().voice_level.set(0.0f);
  }
  // Hidden, not closed: the process, the worker and voice keep running in the tray.
  return Answer::hide;
}

void answer_close_requests(ui::Window& platform_window, WindowHandle window,
                           std::function<const Tray*()> tray, HiddenFlag hidden) {
  platform_window.on_close_requested(
      [&platform_window, window, tray = std::move(tray), hidden = std::move(hidden)] {
        auto strong = window.upgrade();
        const auto answer = answer_close_request(strong.get(), platform_window.qt_window(), tray());
        if (strong && answer == ui::Window::CloseAnswer::hide) hidden->store(true);
        return answer;
      });
}

void bring_window_back(MainWindow& window, QWindow& qt_window, std::atomic<bool>& hidden) {
  hidden.store(false);
  bring_window_to_front(window, qt_window);
}

void connect_tray(Tray& tray, std::weak_ptr<ui::Window> platform_window, WindowHandle window,
                  HiddenFlag hidden, std::function<void()> quit) {
  tray.open_requested().set_handler(
      [platform_window = std::move(platform_window), window, hidden = std::move(hidden)] {
        const auto shown_in = platform_window.lock();
        const auto strong = window.upgrade();
        if (shown_in && strong) bring_window_back(*strong, shown_in->qt_window(), *hidden);
      });
  tray.quit_requested().set_handler(std::move(quit));
}

}  // namespace qm::client
