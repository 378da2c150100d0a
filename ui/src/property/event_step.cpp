/*
 * Queues step tasks. schedule adds a task once and calls wake_ when the queue goes from empty to
 * non-empty, run_pending runs one batch, and cancel removes a task from both the waiting and the
 * running batch.
 */
#include "ui/property/event_step.h"

#include <algorithm>

namespace qm::ui {

void EventStepQueue::schedule(StepTask& task) {
  if (std::find(pending_.begin(), pending_.end(), &task) != pending_.end()) {
    return;
  }
  const bool was_empty = pending_.empty();
  pending_.push_back(&task);
  // Only the first task of a batch wakes the queue; later ones join the batch that is already
  // waiting.
  if (was_empty && wake_) {
    wake_();
  }
}

void EventStepQueue::cancel(StepTask& task) {
  std::erase(pending_, &task);
  std::replace(running_.begin(), running_.end(), &task, static_cast<StepTask*>(nullptr));
}

bool EventStepQueue::run_pending() {
  if (pending_.empty()) {
    return false;
  }
  // After the swap, tasks scheduled while this batch runs land in pending_ for the next call, and
  // the call still reports that it ran something.
  running_.swap(pending_);
  // Index loop: cancel() may clear entries of running_ while tasks run.
  for (std::size_t i = 0; i < running_.size(); ++i) {
    if (StepTask* task = running_[i]) {
      // The slot is cleared before the task runs, so a cancel during the run finds nothing left to
      // clear.
      running_[i] = nullptr;
      task->run_step();
    }
  }
  running_.clear();
  return true;
}

}  // namespace qm::ui
