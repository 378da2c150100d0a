/*
 * Ticker produces Clock deadlines spaced one period apart. TickEvent waits on the clock's deadline
 * event for the pending tick, and its poll takes that tick from the ticker. tick() simply awaits
 * such an event. Ticks that come late collapse into one, so the schedule stays on its original
 * grid.
 */
#include "runtime/ticker.h"

#include "runtime/select.h"

namespace qm::runtime {

TickEvent::TickEvent(Ticker& ticker)
    : ticker_(&ticker), due_(ticker.clock_->deadline_event(ticker.next_)) {}

std::optional<TickEvent::value_type> TickEvent::poll() { return ticker_->take_due(); }

Ticker::Ticker(const Clock& clock, Clock::duration period, FirstTick first)
    : clock_(&clock),
      period_(period),
      next_(first == FirstTick::now ? clock.now() : clock.now() + period) {}

boost::asio::awaitable<Clock::time_point> Ticker::tick() {
  co_return co_await wait_event(tick_event());
}

std::optional<Clock::time_point> Ticker::take_due() {
  const Clock::time_point now = clock_->now();
  if (now < next_) return std::nullopt;
  const Clock::time_point due = next_;
  const auto overrun = (now - due) / period_;  // whole periods the tick came late
  // Example: with period 10, next_ 100 and now 125, overrun is 2, so 100 is returned and next_
  // becomes 130, skipping 110 and 120.
  next_ = due + (overrun + 1) * period_;
  return due;
}

}  // namespace qm::runtime
