#include "runtime/detail/waker.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace qm::runtime::detail {

// Parking on a timer that never expires gives the wait Asio's per-operation cancellation for
// free: an abort cancels the timer wait, and so does a wake (posted to the waiter's executor).
struct Waker::Sleep {
  explicit Sleep(const boost::asio::any_io_executor& executor)
      : timer(executor, boost::asio::steady_timer::time_point::max()) {}
  boost::asio::steady_timer timer;
};

Waker::Waker(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}

void Waker::wake() {
  std::weak_ptr<Sleep> sleep;
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
    sleep = sleep_;
  }
  blocked_.notify_all();
  if (sleep.expired()) {
    return;
  }
  // The timer may only be touched on the waiter's executor.
  boost::asio::post(executor_, [sleep = std::move(sleep)] {
    if (auto parked = sleep.lock()) {
      parked->timer.cancel();
    }
  });
}

boost::asio::awaitable<void> Waker::wait() {
  auto sleep = std::make_shared<Sleep>(executor_);
  {
    std::lock_guard lock(mutex_);
    if (woken_) {
      woken_ = false;
      co_return;
    }
    sleep_ = sleep;
  }
  co_await sleep->timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  {
    std::lock_guard lock(mutex_);
    sleep_.reset();
    woken_ = false;
  }
  auto state = co_await boost::asio::this_coro::cancellation_state;
  if (state.cancelled() != boost::asio::cancellation_type::none) {
    throw boost::system::system_error(boost::asio::error::operation_aborted);
  }
}

void Waker::block_until(std::chrono::steady_clock::time_point limit) {
  std::unique_lock lock(mutex_);
  blocked_.wait_until(lock, limit, [this] { return woken_; });
  woken_ = false;
}

void Waiters::add(const std::shared_ptr<Waker>& waker) { wakers_.push_back(waker); }

void Waiters::remove(const Waker* waker) {
  std::erase_if(wakers_, [waker](const std::weak_ptr<Waker>& entry) {
    auto alive = entry.lock();
    return !alive || alive.get() == waker;
  });
}

void Waiters::wake_all() {
  for (const auto& entry : wakers_) {
    if (auto waker = entry.lock()) {
      waker->wake();
    }
  }
}

}  // namespace qm::runtime::detail
