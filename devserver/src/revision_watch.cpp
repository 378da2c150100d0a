#include "revision_watch.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qm::devserver {

void RevisionWatch::wake(const std::string& user_id) {
  const auto [first, last] = waiters_.equal_range(user_id);
  for (auto it = first; it != last; ++it) {
    it->second->cancel();
  }
}

void RevisionWatch::wake_all() {
  for (const auto& [user_id, timer] : waiters_) {
    timer->cancel();
  }
}

boost::asio::awaitable<void> RevisionWatch::wait_change(std::string user_id,
                                                        std::chrono::milliseconds longest) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, longest);
  // Other waits may rehash the map meanwhile: its iterators do not last, its elements do.
  const std::string& key = waiters_.emplace(std::move(user_id), &timer)->first;
  // Cancellation by a change or a stop is the expected way to end early.
  co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  const auto [first, last] = waiters_.equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (it->second == &timer) {
      waiters_.erase(it);
      break;
    }
  }
}

}  // namespace qm::devserver
