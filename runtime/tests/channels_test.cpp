/*
 * Tests the bounded queue, oneshot and watch channels. Most tests run on a TestLoop that is polled
 * by hand, so each wake-up can be checked one step at a time. One test feeds a queue from plain
 * threads into a task on a real Runtime. The queue tests cover immediate sends, closing from
 * either end, and senders that wait for room. The oneshot and watch tests cover delivery, dropped
 * ends and the change mark each receiver keeps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "runtime/bounded_queue.h"
#include "runtime/oneshot.h"
#include "runtime/runtime.h"
#include "runtime/watch.h"
#include "test_loop.h"

namespace qm::runtime {
namespace {

using testing::is_ready;
using testing::TestLoop;

// closed calls close() on the receiver, while dropped destroys it; the test expects both to show
// up to the sender as errc::closed.
enum class ReceiverState { open, closed, dropped };

// queued_before is how many values are sent before the checked try_send. An empty expected code
// means that send must succeed.
struct TrySendCase {
  const char* name;
  int queued_before;
  ReceiverState receiver;
  error_code expected;
};

class QueueTrySend : public ::testing::TestWithParam<TrySendCase> {};

TEST_P(QueueTrySend, ReportsWithoutWaiting) {
  const auto& param = GetParam();
  // The capacity of 2 makes the full case: two values queued earlier leave no room for 99.
  auto queue = make_bounded_queue<int>(2);
  for (int i = 0; i < param.queued_before; ++i) ASSERT_TRUE(queue.sender.try_send(i));
  if (param.receiver == ReceiverState::closed) queue.receiver.close();
  // The receiver is moved into an optional so the dropped case can destroy it while the sender
  // lives on.
  std::optional<QueueReceiver<int>> receiver(std::move(queue.receiver));
  if (param.receiver == ReceiverState::dropped) receiver.reset();

  auto sent = queue.sender.try_send(99);

  // An empty error_code converts to false, so this branch covers the cases that must be rejected.
  if (param.expected) {
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), param.expected);
  } else {
    EXPECT_TRUE(sent);
  }
  if (receiver) {
    // What was queued before stays, in order; a rejected value never gets in.
    std::vector<int> received;
    while (auto item = receiver->try_receive()) received.push_back(*item);
    // For room_left the expected contents are {0, 99}; for full they are {0, 1}.
    std::vector<int> expected;
    for (int i = 0; i < param.queued_before; ++i) expected.push_back(i);
    if (!param.expected) expected.push_back(99);
    EXPECT_EQ(received, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueueTrySend,
    ::testing::Values(TrySendCase{"room_left", 1, ReceiverState::open, {}},
                      TrySendCase{"full", 2, ReceiverState::open, errc::queue_full},
                      TrySendCase{"receiver_closed", 0, ReceiverState::closed, errc::closed},
                      TrySendCase{"receiver_dropped", 0, ReceiverState::dropped, errc::closed}),
    [](const auto& info) { return std::string(info.param.name); });

// Every result is recorded, including the final nullopt that marks the end, and the loop stops at
// that end.
boost::asio::awaitable<void> receive_all(QueueReceiver<std::string>& receiver,
                                         std::vector<std::optional<std::string>>& received) {
  for (;;) {
    auto item = co_await receiver.receive();
    received.push_back(item);
    if (!item) co_return;
  }
}

TEST(BoundedQueue, ReceiveDrainsThenEndsWhenTheLastSenderGoes) {
  TestLoop loop;
  auto queue = make_bounded_queue<std::string>(4);
  // Two sender copies are made; once the original is moved away below, only these two keep the
  // queue open.
  std::optional<QueueSender<std::string>> first(queue.sender);
  std::optional<QueueSender<std::string>> second(*first);
  ASSERT_TRUE(first->try_send("a"));
  ASSERT_TRUE(second->try_send("b"));
  { auto unused = std::move(queue.sender); }

  std::vector<std::optional<std::string>> received;
  auto receiving = loop.spawn(receive_all(queue.receiver, received));
  loop.poll();
  // Both buffered items are taken and the receiver is now parked, since senders remain.
  EXPECT_EQ(received.size(), 2u);  // parked on the empty queue

  first.reset();
  loop.poll();
  // Dropping one of two senders must not end the stream.
  EXPECT_FALSE(is_ready(receiving));  // one sender is left

  second.reset();
  loop.poll();
  ASSERT_TRUE(is_ready(receiving));
  EXPECT_EQ(received, (std::vector<std::optional<std::string>>{"a", "b", std::nullopt}));
}

// The receiver is taken by value so the task owns it, and the promise hands the result back to the
// test thread.
boost::asio::awaitable<void> receive_until_end(QueueReceiver<int> receiver,
                                               std::promise<std::vector<int>> done) {
  std::vector<int> received;
  for (;;) {
    auto item = co_await receiver.receive();
    if (!item) break;
    received.push_back(*item);
  }
  done.set_value(std::move(received));
}

// Threads outside the runtime (GStreamer's streaming threads, the audio callbacks) offer to a
// queue whose receiver is a runtime task: each item arrives once and the receiver wakes for all.
TEST(BoundedQueue, TrySendFromPlainThreadsDeliversEveryItemOnce) {
  // The threads send 8000 distinct values in total, 0 to 7999, with each thread taking its own
  // slice.
  constexpr int kThreads = 4;
  constexpr int kItemsPerThread = 2000;
  auto runtime = Runtime::create().value();
  auto queue = make_bounded_queue<int>(8);
  std::promise<std::vector<int>> done;
  auto received = done.get_future();
  runtime.spawn(receive_until_end(std::move(queue.receiver), std::move(done)));

  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread captures its own sender copy; the stream ends only after all four copies and the
    // moved-out original are gone.
    senders.emplace_back([sender = queue.sender, t] {
      for (int i = 0; i < kItemsPerThread; ++i) {
        // A full queue refuses at once; the item is offered again until it fits.
        for (;;) {
          auto sent = sender.try_send(t * kItemsPerThread + i);
          if (sent) break;
          // A failed ASSERT here returns only from this thread's lambda.
          ASSERT_EQ(sent.error(), errc::queue_full);
          std::this_thread::yield();
        }
      }
    });
  }
  { auto last_here = std::move(queue.sender); }
  // Joining the threads drops their sender copies, which lets the receiver see the end.
  for (auto& thread : senders) thread.join();

  // The limit only keeps a lost wake-up from hanging the suite.
  ASSERT_EQ(received.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  auto items = received.get();
  // Items from the threads interleave in any order, so they are sorted before being compared with
  // 0..7999.
  std::sort(items.begin(), items.end());
  std::vector<int> expected(kThreads * kItemsPerThread);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(items, expected);
}

TEST(BoundedQueue, TryReceiveTellsEmptyFromClosed) {
  auto queue = make_bounded_queue<int>(1);
  EXPECT_EQ(queue.receiver.try_receive().error(), errc::queue_empty);
  ASSERT_TRUE(queue.sender.try_send(1));
  queue.receiver.close();
  // An item queued before close can still be taken; only after that does try_receive report
  // closed.
  EXPECT_EQ(queue.receiver.try_receive().value(), 1);
  EXPECT_EQ(queue.receiver.try_receive().error(), errc::closed);
  // The sender can see that the receiver closed its end.
  EXPECT_TRUE(queue.sender.is_closed());
}

TEST(BoundedQueue, AwaitingSendWaitsForRoomAndFailsWhenTheReceiverGoes) {
  TestLoop loop;
  auto queue = make_bounded_queue<int>(1);
  ASSERT_TRUE(queue.sender.try_send(1));

  // The queue is already full, so both sends wait for room.
  auto second = loop.spawn(queue.sender.send(2));
  auto third = loop.spawn(queue.sender.send(3));
  loop.poll();
  EXPECT_FALSE(is_ready(second));

  EXPECT_EQ(queue.receiver.try_receive().value(), 1);
  loop.poll();
  // Taking one item frees one slot; second gets it and third keeps waiting.
  ASSERT_TRUE(is_ready(second));
  EXPECT_TRUE(second.get());
  EXPECT_FALSE(is_ready(third));

  { auto gone = std::move(queue.receiver); }
  loop.poll();
  ASSERT_TRUE(is_ready(third));
  // Dropping the receiver fails the pending send instead of leaving it parked.
  EXPECT_EQ(third.get().error(), errc::closed);
}

TEST(Oneshot, DeliversTheValueOrEndsWhenTheSenderIsDroppedUnsent) {
  TestLoop loop;
  // A move-only payload checks that send and receive move the value through.
  auto sent = make_oneshot<std::unique_ptr<int>>();
  ASSERT_TRUE(sent.sender.send(std::make_unique<int>(7)));
  auto value = loop.run(sent.receiver.receive());
  ASSERT_TRUE(value && *value);
  EXPECT_EQ(**value, 7);

  auto dropped = make_oneshot<int>();
  auto waiting = loop.spawn(dropped.receiver.receive());
  loop.poll();
  EXPECT_FALSE(is_ready(waiting));
  { auto unsent = std::move(dropped.sender); }
  loop.poll();
  ASSERT_TRUE(is_ready(waiting));
  EXPECT_EQ(waiting.get(), std::nullopt);
}

TEST(Oneshot, SendFailsWhenTheReceiverIsGone) {
  auto channel = make_oneshot<std::shared_ptr<int>>();
  { auto gone = std::move(channel.receiver); }
  auto payload = std::make_shared<int>(1);
  EXPECT_EQ(channel.sender.send(payload).error(), errc::closed);
  // A use count of 1 shows the channel kept no copy of the refused value.
  EXPECT_EQ(payload.use_count(), 1);  // the rejected value was dropped
}

TEST(Watch, ReceiversSeeTheLatestValueOnceAndEachKeepsItsOwnMark) {
  TestLoop loop;
  auto watch = make_watch<int>(1);
  // A copy of the receiver starts from the same mark as the original.
  auto other = watch.receiver;
  EXPECT_FALSE(watch.receiver.has_changed());
  EXPECT_EQ(watch.receiver.read(), 1);

  watch.sender.send(2);
  watch.sender.send(3);
  EXPECT_TRUE(loop.run(watch.receiver.changed()));
  EXPECT_FALSE(watch.receiver.has_changed());  // two sends, one change
  EXPECT_EQ(watch.receiver.read(), 3);
  EXPECT_TRUE(other.has_changed());  // a copy keeps its own mark

  // With the latest value already seen, changed() must wait for the next send.
  auto waiting = loop.spawn(watch.receiver.changed());
  loop.poll();
  EXPECT_FALSE(is_ready(waiting));
  watch.sender.send(4);
  loop.poll();
  ASSERT_TRUE(is_ready(waiting));
  EXPECT_TRUE(waiting.get());
  EXPECT_EQ(watch.receiver.read(), 4);
}

TEST(Watch, ChangedEndsWithFalseWhenTheSenderGoes) {
  TestLoop loop;
  auto watch = make_watch<int>(0);
  auto waiting = loop.spawn(watch.receiver.changed());
  loop.poll();
  { auto gone = std::move(watch.sender); }
  loop.poll();
  ASSERT_TRUE(is_ready(waiting));
  EXPECT_FALSE(waiting.get());
  EXPECT_TRUE(watch.receiver.is_closed());
  // Closing the watch keeps the last value readable.
  EXPECT_EQ(watch.receiver.read(), 0);  // the last value stays readable
}

}  // namespace
}  // namespace qm::runtime
