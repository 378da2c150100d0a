#include "runtime/ticker.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/bounded_queue.h"
#include "runtime/select.h"
#include "test_loop.h"

namespace qm::runtime {
namespace {

using namespace std::chrono_literals;
using testing::TestLoop;

// Records, for every tick, when it was due and when it was taken.
struct Tick {
  Clock::duration due;
  Clock::duration taken;
  bool operator==(const Tick&) const = default;
};

boost::asio::awaitable<void> collect(const ManualClock& clock, Ticker& ticker,
                                     std::vector<Tick>& ticks) {
  for (;;) {
    const auto due = co_await ticker.tick();
    ticks.push_back({due.time_since_epoch(), clock.now().time_since_epoch()});
  }
}

class TickerTest : public ::testing::Test {
 protected:
  // Moves the clock to `at` in steps of 1 ms, letting the collector run after each step.
  void run_until(Clock::duration at) {
    while (clock_.now().time_since_epoch() < at) {
      clock_.advance(1ms);
      loop_.poll();
    }
  }

  ManualClock clock_;
  std::vector<Tick> ticks_;
  TestLoop loop_;  // first to go: its parked collectors unsubscribe from the clock
};

TEST_F(TickerTest, TicksOnTheGridOnePeriodAheadOrAtOnce) {
  Ticker ahead(clock_, 20ms, Ticker::FirstTick::after_period);
  loop_.spawn(collect(clock_, ahead, ticks_));
  loop_.poll();
  EXPECT_TRUE(ticks_.empty());
  run_until(60ms);
  EXPECT_EQ(ticks_, (std::vector<Tick>{{20ms, 20ms}, {40ms, 40ms}, {60ms, 60ms}}));

  std::vector<Tick> at_once;
  Ticker now(clock_, 20ms, Ticker::FirstTick::now);
  loop_.spawn(collect(clock_, now, at_once));
  loop_.poll();
  run_until(100ms);
  EXPECT_EQ(at_once, (std::vector<Tick>{{60ms, 60ms}, {80ms, 80ms}, {100ms, 100ms}}));
}

TEST_F(TickerTest, AStallOfSeveralPeriodsGivesOneLateTickThenTheGridAgain) {
  Ticker ticker(clock_, 20ms, Ticker::FirstTick::after_period);
  loop_.spawn(collect(clock_, ticker, ticks_));
  loop_.poll();
  run_until(40ms);
  clock_.advance(85ms);  // the ticks due at 60, 80, 100 and 120 ms are overrun
  loop_.poll();
  run_until(180ms);
  EXPECT_EQ(ticks_, (std::vector<Tick>{{20ms, 20ms},
                                       {40ms, 40ms},
                                       {60ms, 125ms},
                                       {140ms, 140ms},
                                       {160ms, 160ms},
                                       {180ms, 180ms}}));
}

TEST_F(TickerTest, IsASelectBranchThatLosesNothing) {
  Ticker ticker(clock_, 20ms, Ticker::FirstTick::after_period);
  auto queue = make_bounded_queue<int>(1);
  ASSERT_TRUE(queue.sender.try_send(7));
  clock_.advance(20ms);

  Rotation queue_first(1);
  auto fired = loop_.run(select(queue_first, ticker.tick_event(), queue.receiver.receive_event()));
  EXPECT_EQ(fired.index(), 1u);
  // The queue won; the due tick is still there for the next select.
  fired = loop_.run(select(queue_first, ticker.tick_event(), queue.receiver.receive_event()));
  ASSERT_EQ(fired.index(), 0u);
  EXPECT_EQ(std::get<0>(fired).time_since_epoch(), 20ms);
}

}  // namespace
}  // namespace qm::runtime
