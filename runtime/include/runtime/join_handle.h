#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "runtime/clock.h"
#include "runtime/errc.h"
#include "runtime/select.h"

namespace qm::runtime {

namespace detail {

class ThreadGroup;

// The part of a task's shared state that does not depend on its result type.
class TaskControl : public std::enable_shared_from_this<TaskControl> {
 public:
  virtual ~TaskControl() = default;

  // Delivers a terminal cancellation on the task's strand; the task stops at its next
  // suspension point. Nothing happens once the task has ended or the runtime is gone.
  void abort();
  [[nodiscard]] bool wait_for(std::chrono::nanoseconds timeout);
  [[nodiscard]] bool wait_until(const Clock& clock, Clock::time_point deadline);
  [[nodiscard]] bool finished();

  // Runtime side.
  void attach(std::weak_ptr<ThreadGroup> group, boost::asio::any_io_executor strand);
  [[nodiscard]] boost::asio::cancellation_signal& cancellation() noexcept { return cancel_; }
  // Ends the task: with the value already stored, or with the exception it threw.
  void finish(std::exception_ptr error);
  void finish(error_code error);

  void subscribe(const std::shared_ptr<Waker>& waker);
  void unsubscribe(const std::shared_ptr<Waker>& waker);

 protected:
  // Both are called with mutex_ held.
  virtual void store_error(error_code error) = 0;
  [[nodiscard]] bool finished_locked() const noexcept { return finished_; }

  std::mutex mutex_;

 private:
  // A blocking wait from a worker thread could wait for itself.
  [[nodiscard]] bool called_on_runtime_thread();

  bool finished_ = false;
  Waiters joiners_;
  std::weak_ptr<ThreadGroup> group_;
  boost::asio::any_io_executor strand_;
  boost::asio::cancellation_signal cancel_;  // emitted only on strand_
};

template <class T>
class TaskState final : public TaskControl {
 public:
  template <class... V>
  void set_value(V&&... value) {
    std::lock_guard lock(mutex_);
    if constexpr (sizeof...(V) == 0) {
      outcome_.emplace();
    } else {
      outcome_.emplace(boost::system::in_place_value, std::forward<V>(value)...);
    }
  }

  // The outcome once the task has ended; it can be taken once, later joins get
  // errc::already_joined.
  std::optional<Result<T>> take_if_finished() {
    std::lock_guard lock(mutex_);
    if (!finished_locked()) return std::nullopt;
    if (!outcome_) return Result<T>(boost::system::in_place_error, errc::already_joined);
    return std::exchange(outcome_, std::nullopt);
  }

 private:
  void store_error(error_code error) override {
    outcome_.emplace(boost::system::in_place_error, error);
  }

  std::optional<Result<T>> outcome_;
};

template <class T>
class JoinEvent {
 public:
  using value_type = Result<T>;

  explicit JoinEvent(std::shared_ptr<TaskState<T>> state) : state_(std::move(state)) {}

  std::optional<value_type> poll() { return state_->take_if_finished(); }
  void subscribe(const std::shared_ptr<Waker>& waker) { state_->subscribe(waker); }
  void unsubscribe(const std::shared_ptr<Waker>& waker) { state_->unsubscribe(waker); }

 private:
  std::shared_ptr<TaskState<T>> state_;
};

// Runs the task and keeps its value in the shared state; the runtime's completion handler then
// finishes the state with the exception, if any.
template <class T>
boost::asio::awaitable<void> run_task(boost::asio::awaitable<T> task,
                                      std::shared_ptr<TaskState<T>> state) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    state->set_value();
  } else {
    state->set_value(co_await std::move(task));
  }
}

}  // namespace detail

// The handle of a spawned task. Dropping it detaches the task, which keeps running.
//
// The outcome is the task's value, errc::task_aborted when it was aborted or dropped by the
// runtime's shutdown, or errc::task_failed when it ended with an exception.
template <class T>
class JoinHandle {
 public:
  explicit JoinHandle(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

  // From a coroutine: waits for the task to end and takes its outcome.
  [[nodiscard]] boost::asio::awaitable<Result<T>> join() { return wait_event(join_event()); }
  [[nodiscard]] detail::JoinEvent<T> join_event() { return detail::JoinEvent<T>(state_); }

  // From a thread outside the runtime (the UI thread at exit): true when the task ended within
  // the timeout. There is deliberately no wait without a deadline: an aborted task that never
  // reaches a suspension point would hang it; the runtime's shutdown deals with such a task.
  [[nodiscard]] bool wait_for(std::chrono::nanoseconds timeout) const {
    return state_->wait_for(timeout);
  }
  // The same, with the timeout measured by `clock`.
  [[nodiscard]] bool wait_for(Clock::duration timeout, const Clock& clock) const {
    return state_->wait_until(clock, clock.now() + timeout);
  }
  [[nodiscard]] bool is_finished() const { return state_->finished(); }

  void abort() const { state_->abort(); }

 private:
  std::shared_ptr<detail::TaskState<T>> state_;
};

}  // namespace qm::runtime
