#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace qm::client {

// A timer of the UI thread: its tick runs there, between events. Starting a running timer
// restarts it. UI thread only.
class UiTimer {
 public:
  virtual ~UiTimer() = default;
  virtual void start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
  virtual void stop() = 0;
  [[nodiscard]] virtual bool running() const = 0;
};

enum class TimerKind { single_shot, repeating };

// Makes the program's timers; tests give timers on a clock of their own.
using MakeUiTimer = std::function<std::unique_ptr<UiTimer>(TimerKind)>;

// Timers on the Qt event loop.
[[nodiscard]] std::unique_ptr<UiTimer> make_qt_timer(TimerKind kind);

}  // namespace qm::client
