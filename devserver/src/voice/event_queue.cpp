#include "event_queue.h"

#include <utility>

namespace qm::devserver::voice {

bool EventQueue::push(std::string event) {
  // "[" and "]" around a lone event.
  if (events_.size() >= kMaxEvents || event.size() + 2 > kMaxReplyBytes) {
    return false;
  }
  events_.push_back(std::move(event));
  return true;
}

std::string EventQueue::take_reply() {
  std::string reply = "[";
  std::size_t taken = 0;
  while (!events_.empty() && taken < kMaxReplyEvents) {
    const std::string& next = events_.front();
    // The separator, the event and the closing bracket must still fit.
    const std::size_t needed = (taken > 0 ? 1 : 0) + next.size() + 1;
    if (reply.size() + needed > kMaxReplyBytes) {
      break;
    }
    if (taken > 0) reply += ',';
    reply += next;
    events_.pop_front();
    ++taken;
  }
  reply += ']';
  return reply;
}

}  // namespace qm::devserver::voice
