/*
 * Implements UiTimer over one QTimer owned by the object. start stores the tick and starts the
 * QTimer, or restarts it if it is already running. Each timeout calls the stored tick.
 */
#include <QTimer>

#include "client/src/startup/ui_timer.h"

namespace qm::client {
namespace {

class QtUiTimer final : public UiTimer {
 public:
  explicit QtUiTimer(TimerKind kind) {
    timer_.setSingleShot(kind == TimerKind::single_shot);
    // Asks Qt for millisecond accuracy instead of its coarser default.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // The tick may restart or stop this timer, or replace the tick itself.
      std::function<void()> tick = tick_;
      if (tick) tick();
    });
  }

  void start(std::chrono::milliseconds interval, std::function<void()> tick) override {
    tick_ = std::move(tick);
    timer_.start(interval);
  }
  void stop() override { timer_.stop(); }
  bool running() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
  std::function<void()> tick_;
};

}  // namespace

std::unique_ptr<UiTimer> make_qt_timer(TimerKind kind) { return std::make_unique<QtUiTimer>(kind); }

}  // namespace qm::client
