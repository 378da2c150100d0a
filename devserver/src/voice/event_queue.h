#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace qm::devserver::voice {

// The media-server events of one ticket that its client has not fetched yet, kept as the JSON
// text they are relayed in. Bounded, so a client that stops polling costs a fixed amount of
// memory: when the queue is full the ticket is lost instead.
class EventQueue {
 public:
  static constexpr std::size_t kMaxEvents = 1024;
  // One reply holds at most this much, well below the 524288 bytes clients read.
  static constexpr std::size_t kMaxReplyEvents = 64;
  static constexpr std::size_t kMaxReplyBytes = 256 * 1024;

  // False when the queue is full, or when the event could never fit into a reply.
  [[nodiscard]] bool push(std::string event);

  [[nodiscard]] bool empty() const noexcept { return events_.empty(); }
  [[nodiscard]] std::size_t size() const noexcept { return events_.size(); }

  // The oldest events as one JSON array, within the reply limits; "[]" when empty.
  [[nodiscard]] std::string take_reply();

 private:
  std::deque<std::string> events_;
};

}  // namespace qm::devserver::voice
