#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>

#include "runtime/clock.h"

namespace qm::runtime {

class Ticker;

// Ready once the ticker's next tick is due; its value is the instant the tick was due at. Valid
// while its ticker lives, for one wait or one select.
class TickEvent {
 public:
  using value_type = Clock::time_point;

  explicit TickEvent(Ticker& ticker);

  std::optional<value_type> poll();
  void subscribe(const std::shared_ptr<detail::Waker>& waker) { due_.subscribe(waker); }
  void unsubscribe(const std::shared_ptr<detail::Waker>& waker) { due_.unsubscribe(waker); }

 private:
  Ticker* ticker_;
  DeadlineEvent due_;
};

// Ticks on a fixed grid of instants. A tick that comes late (the task was busy, the machine
// stalled) is delivered once, and the ticks it overran are skipped, never delivered in a burst:
// the next one is the first grid instant after the late tick was taken.
class Ticker {
 public:
  enum class FirstTick { now, after_period };

  Ticker(const Clock& clock, Clock::duration period, FirstTick first);

  // The event of the next tick, for select.
  [[nodiscard]] TickEvent tick_event() { return TickEvent(*this); }
  // Waits for the next tick and returns the instant it was due at.
  [[nodiscard]] boost::asio::awaitable<Clock::time_point> tick();

 private:
  friend class TickEvent;

  // Takes the tick when it is due and moves on to the next grid instant after now.
  std::optional<Clock::time_point> take_due();

  const Clock* clock_;
  Clock::duration period_;
  Clock::time_point next_;
};

}  // namespace qm::runtime
