#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace qm::runtime::detail {

// Resumes one waiter when something it waits for may have become ready: a coroutine parked in
// wait(), or a thread outside the runtime blocked in block_until(). A wake that comes before the
// wait is remembered, so a wake-up between "check" and "wait" is never lost. Wakes may be
// spurious; waiters check their condition again after every wake-up.
//
// Thread contract: wake() from any thread; wait() only from the owning coroutine, which runs on
// a serialising executor (a task's strand or a single-threaded io_context); block_until() only
// from the one thread that owns a blocking waker.
class Waker {
 public:
  // For a coroutine running on `executor`.
  explicit Waker(boost::asio::any_io_executor executor);
  // For a thread that blocks.
  Waker() = default;

  void wake();
  // Returns after a wake. Throws boost::system::system_error(operation_aborted) when the
  // waiting task was aborted: that is how an abort reaches the task at its suspension point.
  [[nodiscard]] boost::asio::awaitable<void> wait();
  // Returns after a wake, or at the latest at `limit` of the real steady clock.
  void block_until(std::chrono::steady_clock::time_point limit);

  // Empty for a blocking waker.
  [[nodiscard]] const boost::asio::any_io_executor& executor() const noexcept { return executor_; }

 private:
  struct Sleep;  // the timer the current wait is parked on

  std::mutex mutex_;
  std::condition_variable blocked_;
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
