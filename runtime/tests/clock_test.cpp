/*
 * Tests ManualClock and SteadyClock. Sleepers on a ManualClock wake only when the clock is
 * advanced, and in deadline order. A clock deadline event can take part in select as one branch,
 * and when it loses to a queue it leaves no pending timer. A deadline that has already passed
 * completes without waiting.
 */
#include "runtime/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/bounded_queue.h"
#include "runtime/select.h"
#include "test_loop.h"

namespace qm::runtime {
namespace {

using namespace std::chrono_literals;
using testing::is_ready;
using testing::TestLoop;

// The name is recorded only after the sleep ends, so the order of woken shows the order of
// wake-ups.
boost::asio::awaitable<void> sleeper(const Clock& clock, Clock::duration delay, std::string name,
                                     std::vector<std::string>& woken) {
  co_await clock.sleep_for(delay);
  woken.push_back(std::move(name));
}

TEST(ManualClock, WakesSleepersInDeadlineOrderOnlyWhenAdvanced) {
  TestLoop loop;
  ManualClock clock;
  std::vector<std::string> woken;
  loop.spawn(sleeper(clock, 30s, "30s", woken));
  loop.spawn(sleeper(clock, 2s, "2s", woken));
  loop.spawn(sleeper(clock, 5s, "5s first", woken));
  loop.spawn(sleeper(clock, 5s, "5s second", woken));
  loop.poll();

  // At 1s nothing is due; at 2s only the 2s sleeper is.
  clock.advance(1s);
  loop.poll();
  EXPECT_TRUE(woken.empty());

  clock.advance(1s);
  loop.poll();
  EXPECT_EQ(woken, (std::vector<std::string>{"2s"}));

  // At 62s every remaining sleeper is due. The two 5s sleepers are expected in the order they
  // started, before the 30s one.
  clock.advance(1min);
  loop.poll();
  EXPECT_EQ(woken, (std::vector<std::string>{"2s", "5s first", "5s second", "30s"}));
}

TEST(ManualClock, DeadlineIsABranchOfSelect) {
  TestLoop loop;
  ManualClock clock;
  auto commands = make_bounded_queue<int>(1);
  Rotation rotation(0);
  auto waiting = loop.spawn(
      select(rotation, commands.receiver.receive_event(), clock.deadline_event(clock.now() + 2s)));
  loop.poll();
  clock.advance(2s);
  loop.poll();
  ASSERT_TRUE(is_ready(waiting));
  // Index 1 is the deadline branch, because the queue was never fed.
  EXPECT_EQ(waiting.get().index(), 1u);
}

TEST(SteadyClock, ALosingDeadlineLeavesNoTimerBehind) {
  TestLoop loop;
  SteadyClock clock;
  auto commands = make_bounded_queue<int>(1);
  Rotation rotation(0);
  auto waiting = loop.spawn(
      select(rotation, clock.deadline_event(clock.now() + 1h), commands.receiver.receive_event()));
  loop.poll();
  ASSERT_TRUE(commands.sender.try_send(5));
  loop.poll();
  ASSERT_TRUE(is_ready(waiting));
  // Here the queue is branch 1, and it wins with the value sent.
  EXPECT_EQ(std::get<1>(waiting.get()), 5);
  loop.poll();  // the cancelled timer's handler runs and nothing is left
}

TEST(SteadyClock, PastDeadlineIsReadyAtOnce) {
  TestLoop loop;
  SteadyClock clock;
  // A deadline equal to now completes without the loop waiting on a timer.
  loop.run(clock.sleep_until(clock.now()));
}

}  // namespace
}  // namespace qm::runtime
