#pragma once

#include <chrono>
#include <functional>

#include "ui/property/property.h"

namespace qm::ui {

// The one animation clock of a window. Animations read `now()` while they run, so
// advancing the time re-evaluates exactly the running ones; when the last one ends nothing
// reads the time any more and `animating()` turns false, so the frame timer can stop.
// The window advances it from its frame timer; tests advance it by hand.
class Ticker {
 public:
  using Time = std::chrono::milliseconds;

  explicit Ticker(Time start = Time{0}) : now_(start) {}
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  // Called when an animation starts while none runs, so the frame timer can start.
  void set_wake(std::function<void()> wake) { wake_ = std::move(wake); }

  // Inside a binding the read makes it a running animation.
  [[nodiscard]] Time now() const { return now_.get(); }
  [[nodiscard]] Time now_untracked() const { return now_.get_untracked(); }
  void advance_to(Time time) { now_.set(time); }

  [[nodiscard]] bool animating() const { return now_.is_observed(); }

  void animation_started() {
    if (!animating() && wake_) {
      wake_();
    }
  }

 private:
  Property<Time> now_;
  std::function<void()> wake_;
};

}  // namespace qm::ui
