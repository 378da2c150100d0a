#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <memory>
#include <mutex>
#include <vector>

namespace qm::runtime::detail {

// Resumes one waiting coroutine when something it waits for may have become ready. A wake that
// comes before the wait is remembered, so a wake-up between "check" and "wait" is never lost.
// Wakes may be spurious; waiters check their condition again after every wake-up.
//
// Thread contract: wake() from any thread; wait() only from the owning coroutine, which runs on
// a serialising executor (a task's strand or a single-threaded io_context).
class Waker {
 public:
  explicit Waker(boost::asio::any_io_executor executor);

  void wake();
  // Returns after a wake. Throws boost::system::system_error(operation_aborted) when the
  // waiting task was aborted: that is how an abort reaches the task at its suspension point.
  [[nodiscard]] boost::asio::awaitable<void> wait();

  [[nodiscard]] const boost::asio::any_io_executor& executor() const noexcept { return executor_; }

 private:
  struct Sleep;  // the timer the current wait is parked on

  std::mutex mutex_;
  bool woken_ = false;
  std::weak_ptr<Sleep> sleep_;
  boost::asio::any_io_executor executor_;
};

// The wakers parked on one channel end. Guarded by the owner's mutex.
class Waiters {
 public:
  void add(const std::shared_ptr<Waker>& waker);
  void remove(const Waker* waker);
  void wake_all();

 private:
  std::vector<std::weak_ptr<Waker>> wakers_;
};

}  // namespace qm::runtime::detail
