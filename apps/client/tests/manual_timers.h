/*
 * Gives tests UI timers on a clock that moves only in advance(). Timers from factory() register
 * with this object and remove themselves when destroyed, so it must outlive them. A timer started
 * inside a callback becomes due relative to the firing time.
 */
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "client/src/startup/ui_timer.h"

namespace qm::client::testing {

// UI timers on a clock the test moves by hand.
class ManualTimers {
 public:
  MakeUiTimer factory() {
    return [this](TimerKind kind) {
      auto timer = std::make_unique<Timer>(*this, kind);
      timers_.push_back(timer.get());
      return timer;
    };
  }

  // Fires every timer whose time comes within `duration`, in time order.
  void advance(std::chrono::milliseconds duration) {
    const auto end = now_ + duration;
    // Rescans on every pass because a callback may start, stop or destroy timers; on equal due
    // times, the earlier-registered timer fires first.
    for (;;) {
      Timer* next = nullptr;
      for (Timer* timer : timers_) {
        if (timer->armed && timer->due <= end && (!next || timer->due < next->due)) next = timer;
      }
      if (!next) break;
      now_ = next->due;
      // A single-shot timer is disarmed before its call, so the callback can start it again.
      if (next->kind == TimerKind::single_shot) {
        next->armed = false;
      } else {
        next->due = now_ + next->interval;
      }
      // The callback is copied so it survives if the callback restarts its own timer.
      auto tick = next->tick;
      tick();
    }
    // For example, a 30 ms repeat advanced 100 ms from 0 fires at 30, 60 and 90, and time then
    // ends at 100.
    now_ = end;
  }

 private:
  struct Timer final : UiTimer {
    Timer(ManualTimers& owner, TimerKind kind) : owner(owner), kind(kind) {}
    ~Timer() override { std::erase(owner.timers_, this); }
    void start(std::chrono::milliseconds every, std::function<void()> callback) override {
      interval = every;
      tick = std::move(callback);
      due = owner.now_ + every;
      armed = true;
    }
    void stop() override { armed = false; }
    bool running() const override { return armed; }

    ManualTimers& owner;
    TimerKind kind;
    std::chrono::milliseconds interval{0};
    std::chrono::milliseconds due{0};
    std::function<void()> tick;
    bool armed = false;
  };

  std::chrono::milliseconds now_{0};
  std::vector<Timer*> timers_;
};

}  // namespace qm::client::testing
