/*
 * Wakes held event polls by cancelling their timers. Each wait_change registers a waiter that
 * points at its own timer; wake cancels the timers of the waiters a change concerns, and wake_all
 * cancels every timer.
 */
#include "revision_watch.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qm::devserver {

void RevisionWatch::wake(const RevisionChange& change) {
  for (const Waiter& waiter : waiters_) {
    if (sees(waiter.wait, change)) {
      waiter.timer->cancel();
    }
  }
}

void RevisionWatch::wake_all() {
  for (const Waiter& waiter : waiters_) {
    waiter.timer->cancel();
  }
}

boost::asio::awaitable<void> RevisionWatch::wait_change(EventWait wait,
                                                        std::chrono::milliseconds longest) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, longest);
  const auto entry = waiters_.insert(waiters_.end(), Waiter{std::move(wait), &timer});
  // Cancellation by a change or a stop is the expected way to end early.
  co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  // The timer lives in this coroutine frame, so its entry must be removed before the frame ends.
  waiters_.erase(entry);
}

}  // namespace qm::devserver
