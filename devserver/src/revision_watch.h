#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <unordered_set>

namespace qm::devserver {

// Holds events long-polls until the revision moves or their time is up. A change cancels the
// waiting timers, so nothing is polled.
//
// Thread contract: lives on the server's io_context thread.
class RevisionWatch {
 public:
  explicit RevisionWatch(std::uint64_t revision) : revision_(revision) {}

  // Records the current revision; a different one wakes every waiter.
  void publish(std::uint64_t revision);

  // Ends every wait at once (the server stops).
  void wake_all();

  // Returns once the revision differs from `after`, after `longest`, or on wake_all().
  boost::asio::awaitable<void> wait_change(std::uint64_t after, std::chrono::milliseconds longest);

  [[nodiscard]] std::size_t waiting() const noexcept { return waiters_.size(); }

 private:
  std::uint64_t revision_;
  std::unordered_set<boost::asio::steady_timer*> waiters_;
};

}  // namespace qm::devserver
