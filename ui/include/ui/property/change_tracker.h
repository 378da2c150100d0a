#pragma once

#include <functional>
#include <utility>

#include "ui/property/event_step.h"
#include "ui/property/node.h"
#include "ui/property/property.h"

namespace qm::ui {

// Watches a computed value and calls `notify` once after the event step in which the value
// changed, and only when it differs from the last value seen. The first value is taken at
// construction and is not reported.
template <class T>
class ChangeTracker final : private detail::Node, private StepTask {
 public:
  ChangeTracker(EventStepQueue& queue, std::function<T()> value,
                std::function<void(const T&)> notify)
      : queue_(queue), value_(std::move(value)), notify_(std::move(notify)) {
    detail::EvaluationScope scope(*this);
    last_ = value_();
  }
  ~ChangeTracker() override { queue_.cancel(*this); }

  [[nodiscard]] const T& last_value() const { return last_; }

 private:
  void on_stale() override { queue_.schedule(*this); }

  void run_step() override {
    changed_ = false;
    update();
    if (changed_) {
      notify_(last_);
    }
  }

  bool recompute() override {
    T next = [&] {
      detail::EvaluationScope scope(*this);
      return value_();
    }();
    if (!values_equal(next, last_)) {
      last_ = std::move(next);
      changed_ = true;
    }
    return false;
  }

  EventStepQueue& queue_;
  std::function<T()> value_;
  std::function<void(const T&)> notify_;
  T last_{};
  bool changed_ = false;
};

}  // namespace qm::ui
