#include "revision_watch.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qm::devserver {

void RevisionWatch::publish(std::uint64_t revision) {
  if (revision != revision_) {
    revision_ = revision;
    wake_all();
  }
}

void RevisionWatch::wake_all() {
  for (boost::asio::steady_timer* timer : waiters_) {
    timer->cancel();
  }
}

boost::asio::awaitable<void> RevisionWatch::wait_change(std::uint64_t after,
                                                        std::chrono::milliseconds longest) {
  if (revision_ != after) {
    co_return;
  }
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, longest);
  waiters_.insert(&timer);
  // Cancellation by a change or a stop is the expected way to end early.
  co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  waiters_.erase(&timer);
}

}  // namespace qm::devserver
