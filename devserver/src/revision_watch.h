#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <list>
#include <string>

#include "devserver/api.h"

namespace qm::devserver {

// Holds events long-polls until a change that their user can see, or until their time is up. A
// change cancels the waiting timers of the polls it concerns and of no others, so nothing is
// polled and a client is never woken for what it cannot see.
//
// Thread contract: lives on the server's io_context thread.
class RevisionWatch {
 public:
  // Ends the waits that `change` concerns.
  void wake(const RevisionChange& change);

  // Ends every wait at once (the server stops).
  void wake_all();

  // Returns on a change that `wait` can see, on wake_all() or after `longest`. The caller has
  // made sure the user's revision is still the one the poll asked about.
  boost::asio::awaitable<void> wait_change(EventWait wait, std::chrono::milliseconds longest);

  [[nodiscard]] std::size_t waiting() const noexcept { return waiters_.size(); }

 private:
  struct Waiter {
    EventWait wait;
    boost::asio::steady_timer* timer;
  };

  std::list<Waiter> waiters_;
};

}  // namespace qm::devserver
