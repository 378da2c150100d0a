/*
 * Tests `select` over ready and empty receive events, with `TestLoop` running each select
 * coroutine. It checks three things. First, a `Rotation` spreads wins evenly over branches that
 * stay ready. Second, a losing branch keeps its queue item, oneshot value or watch change. Third,
 * a select with nothing ready parks until a branch becomes ready, while an empty optional branch
 * is skipped.
 */
#include "runtime/select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/bounded_queue.h"
#include "runtime/oneshot.h"
#include "runtime/watch.h"
#include "test_loop.h"

namespace qm::runtime {
namespace {

using testing::is_ready;
using testing::TestLoop;

TEST(Select, StartsFromARotatingBranchSoEveryReadyBranchWinsInTurn) {
  TestLoop loop;
  auto a = make_bounded_queue<int>(8);
  auto b = make_bounded_queue<int>(8);
  auto c = make_bounded_queue<int>(8);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(a.sender.try_send(i));
    ASSERT_TRUE(b.sender.try_send(i));
    ASSERT_TRUE(c.sender.try_send(i));
  }

  Rotation rotation(0);
  std::vector<std::size_t> winners;
  // Each queue holds three items, so all three branches stay ready through six selects. The
  // expected winners 0, 1, 2, 0, 1, 2 show the starting branch moving on by one after each select.
  for (int i = 0; i < 6; ++i) {
    auto fired = loop.run(select(rotation, a.receiver.receive_event(), b.receiver.receive_event(),
                                 c.receiver.receive_event()));
    winners.push_back(fired.index());
  }
  EXPECT_EQ(winners, (std::vector<std::size_t>{0, 1, 2, 0, 1, 2}));
}

// Every branch is ready; whichever wins, the losers keep their queue item, oneshot value and
// unseen watch change.
class SelectLosers : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SelectLosers, ConsumeNothing) {
  TestLoop loop;
  auto queue = make_bounded_queue<std::string>(4);
  auto oneshot = make_oneshot<std::string>();
  auto watch = make_watch<int>(0);
  ASSERT_TRUE(queue.sender.try_send("item"));
  ASSERT_TRUE(oneshot.sender.send("value"));
  watch.sender.send(1);

  // Every branch is ready, so the branch the rotation starts from wins, as the next assertion
  // checks.
  Rotation rotation(GetParam());
  auto fired = loop.run(select(rotation, queue.receiver.receive_event(),
                               oneshot.receiver.receive_event(), watch.receiver.changed_event()));
  ASSERT_EQ(fired.index(), GetParam());

  EXPECT_EQ(queue.receiver.try_receive().has_value(), fired.index() != 0);
  // The oneshot is read by polling its receive event once. A value present there means the lost
  // select left it in place.
  auto oneshot_left = oneshot.receiver.receive_event().poll();
  EXPECT_EQ(oneshot_left && oneshot_left->has_value(), fired.index() != 1);
  EXPECT_EQ(watch.receiver.has_changed(), fired.index() != 2);
}

INSTANTIATE_TEST_SUITE_P(EachWinner, SelectLosers, ::testing::Values(0u, 1u, 2u));

TEST(Select, ParksUntilABranchIsReadyAndSkipsDisabledBranches) {
  TestLoop loop;
  auto commands = make_bounded_queue<int>(4);
  auto events = make_bounded_queue<std::string>(4);

  Rotation rotation(0);
  // An empty optional counts as a disabled branch but keeps its index 0, so the events queue is
  // branch 2.
  std::optional<detail::ReceiveEvent<int>> disabled;
  auto waiting = loop.spawn(select(rotation, std::move(disabled), commands.receiver.receive_event(),
                                   events.receiver.receive_event()));
  // Both queues are empty, so this poll leaves the select parked.
  loop.poll();
  EXPECT_FALSE(is_ready(waiting));

  ASSERT_TRUE(events.sender.try_send("event"));
  loop.poll();
  ASSERT_TRUE(is_ready(waiting));
  auto fired = waiting.get();
  ASSERT_EQ(fired.index(), 2u);
  EXPECT_EQ(std::get<2>(fired), "event");

  // The finished select left no waiter behind on the queue that lost.
  ASSERT_TRUE(commands.sender.try_send(1));
  EXPECT_EQ(commands.receiver.try_receive().value(), 1);
}

}  // namespace
}  // namespace qm::runtime
