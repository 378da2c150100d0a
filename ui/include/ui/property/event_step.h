#pragma once

#include <functional>
#include <vector>

namespace qm::ui {

// Work that runs after the current event-handling step, not inside the setter that
// caused it.
class StepTask {
 public:
  virtual void run_step() = 0;

 protected:
  ~StepTask() = default;
};

// The queue of work for "after the current event step". The window drives it after each
// event it dispatches (and between passes of the dynamic-node refresh); tests drive it by
// hand. UI thread only.
class EventStepQueue {
 public:
  EventStepQueue() = default;
  EventStepQueue(const EventStepQueue&) = delete;
  EventStepQueue& operator=(const EventStepQueue&) = delete;

  // Called when the queue stops being empty, so the event loop can schedule a step.
  void set_wake(std::function<void()> wake) { wake_ = std::move(wake); }

  // A task already queued keeps its place.
  void schedule(StepTask& task);
  // For a task that is destroyed while queued.
  void cancel(StepTask& task);

  // Runs the tasks queued before this call, in order; tasks they queue wait for the next
  // call. Answers whether anything ran.
  bool run_pending();

  [[nodiscard]] bool empty() const { return pending_.empty(); }

 private:
  std::vector<StepTask*> pending_;
  std::vector<StepTask*> running_;
  std::function<void()> wake_;
};

}  // namespace qm::ui
