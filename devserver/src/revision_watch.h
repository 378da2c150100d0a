#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace qm::devserver {

// Holds events long-polls until a change advances their user's revision or their time is up.
// A change cancels the waiting timers of the users who can see it and of nobody else, so
// nothing is polled and a client is never woken for what it cannot see.
//
// Thread contract: lives on the server's io_context thread.
class RevisionWatch {
 public:
  // Ends the waits of `user_id`, whose revision a change has advanced.
  void wake(const std::string& user_id);

  // Ends every wait at once (the server stops).
  void wake_all();

  // Returns on wake() for `user_id`, on wake_all() or after `longest`. The caller has made sure
  // the user's revision is still the one the poll asked about.
  boost::asio::awaitable<void> wait_change(std::string user_id, std::chrono::milliseconds longest);

  [[nodiscard]] std::size_t waiting() const noexcept { return waiters_.size(); }

 private:
  std::unordered_multimap<std::string, boost::asio::steady_timer*> waiters_;
};

}  // namespace qm::devserver
