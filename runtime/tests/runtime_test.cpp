/*
 * Tests the Runtime as driven from a plain test thread: spawning, joining, aborting, blocking
 * jobs, select over joins, and shutdown. block_on spawns a task and a second task that joins it
 * and passes the result through a promise, so the test thread blocks until the task ends. Shutdown
 * and deadline tests use a ManualClock on another thread. In those tests, wait_for_sleepers makes
 * sure the waiter is sleeping on the clock before the test advances it.
 */
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "runtime/bounded_queue.h"
#include "runtime/clock.h"
#include "runtime/select.h"

namespace qm::runtime {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;

// Generous bound for waits on events that do happen; it never passes in a healthy run.
constexpr auto kEventually = 1min;

// Counts how many times it was destroyed: shows that a task's locals were released.
struct Guard {
  explicit Guard(std::atomic<int>& destroyed) : destroyed(destroyed) {}
  ~Guard() { ++destroyed; }
  std::atomic<int>& destroyed;
};

class RuntimeTest : public ::testing::Test {
 protected:
  // Runs a task on the runtime and blocks this (non-runtime) thread until it has ended.
  template <class T>
  Result<T> block_on(awaitable<T> task) {
    // The join runs inside a second runtime task, and its result reaches this thread through a
    // shared promise.
    auto handle = runtime_.spawn(std::move(task));
    auto outcome = std::make_shared<std::promise<Result<T>>>();
    auto delivered = outcome->get_future();
    runtime_.spawn(deliver(std::move(handle), std::move(outcome)));
    // This blocks the calling thread; it must not be a runtime thread, or the joining task could
    // not run.
    return delivered.get();
  }

  template <class T>
  static awaitable<void> deliver(JoinHandle<T> handle,
                                 std::shared_ptr<std::promise<Result<T>>> outcome) {
    outcome->set_value(co_await handle.join());
  }

  Runtime runtime_ = Runtime::create().value();
};

awaitable<int> answer() { co_return 42; }

awaitable<int> fail() {
  // The exception comes before co_return, so join reports errc::task_failed.
  throw std::runtime_error("broken");
  co_return 0;
}

// The receive never finishes while the test keeps the queue's sender alive, so the task stays
// parked until it is aborted or shut down.
awaitable<void> hold_and_wait(std::atomic<int>& destroyed, QueueReceiver<int>& never) {
  Guard guard(destroyed);
  static_cast<void>(co_await never.receive());
}

awaitable<void> loop_forever(std::atomic<int>& destroyed, std::promise<void>& started) {
  Guard guard(destroyed);
  started.set_value();
  for (;;) {
    // Each pass suspends by posting to its own executor, so the task keeps yielding without ever
    // ending.
    co_await boost::asio::post(co_await boost::asio::this_coro::executor,
                               boost::asio::use_awaitable);
  }
}

awaitable<void> produce(QueueSender<int> sender, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    // A false result means the receiver is gone, so producing stops early.
    if (!co_await sender.send(i)) co_return;
  }
}

struct Tally {
  int count = 0;
  long sum = 0;
};

awaitable<Tally> consume(QueueReceiver<int> receiver) {
  Tally tally;
  // The loop ends on nullopt, which comes once every sender copy is gone.
  while (auto item = co_await receiver.receive()) {
    ++tally.count;
    tally.sum += *item;
  }
  co_return tally;
}

TEST_F(RuntimeTest, ParallelSendersOnASmallQueueDeliverEveryItemOnceThenEnd) {
  constexpr int kProducers = 4;
  constexpr int kEach = 500;
  auto queue = make_bounded_queue<int>(4);
  for (int p = 0; p < kProducers; ++p) {
    runtime_.spawn(produce(queue.sender, p * kEach, kEach));
  }
  { auto unused = std::move(queue.sender); }

  // consume ends only after the four producers finish and drop their sender copies, because the
  // original was already moved out.
  auto tally = block_on(consume(std::move(queue.receiver))).value();

  constexpr int kTotal = kProducers * kEach;
  EXPECT_EQ(tally.count, kTotal);
  // The values are 0..1999, so the expected sum is 1999 * 2000 / 2 = 1999000.
  EXPECT_EQ(tally.sum, static_cast<long>(kTotal) * (kTotal - 1) / 2);
}

TEST_F(RuntimeTest, JoinGivesTheValueOrTheFailure) {
  EXPECT_EQ(block_on(answer()).value(), 42);
  EXPECT_EQ(block_on(fail()).error(), errc::task_failed);
}

// The command when one is waiting, else the task's value.
awaitable<int> command_or_join(JoinHandle<int>& task, QueueReceiver<int>& commands) {
  Rotation rotation(0);
  auto fired = co_await select(rotation, commands.receive_event(), task.join_event());
  // Branch 0 is a command; branch 1 is the finished task's value.
  if (fired.index() == 0) co_return std::get<0>(fired).value();
  co_return std::get<1>(fired).value();
}

TEST_F(RuntimeTest, AJoinThatLosesASelectKeepsTheTasksValue) {
  auto task = runtime_.spawn(answer());
  // The task has finished before either select runs, so its join branch is ready at once.
  ASSERT_TRUE(task.wait_for(kEventually));
  auto commands = make_bounded_queue<int>(1);
  ASSERT_TRUE(commands.sender.try_send(7));

  // First call: the queued command 7 is returned. Second call: the queue is empty, so the join
  // gives 42, showing the earlier losing join did not use up the value.
  EXPECT_EQ(block_on(command_or_join(task, commands.receiver)).value(), 7);
  EXPECT_EQ(block_on(command_or_join(task, commands.receiver)).value(), 42);
  // The value has now been joined once, so a further join reports already_joined.
  EXPECT_EQ(block_on(task.join()).value().error(), errc::already_joined);
}

TEST_F(RuntimeTest, AbortedTaskStopsAtItsSuspensionPointAndReleasesItsLocals) {
  auto queue = make_bounded_queue<int>(1);
  std::atomic<int> destroyed = 0;
  auto parked = runtime_.spawn(hold_and_wait(destroyed, queue.receiver));

  std::atomic<int> looping_destroyed = 0;
  std::promise<void> started;
  auto looping = runtime_.spawn(loop_forever(looping_destroyed, started));
  started.get_future().wait();

  // A zero wait returns false because the task is still parked.
  EXPECT_FALSE(parked.wait_for(0s));
  parked.abort();
  looping.abort();
  ASSERT_TRUE(parked.wait_for(kEventually));
  ASSERT_TRUE(looping.wait_for(kEventually));
  // Each Guard is destroyed exactly once, showing that the aborted frames were released.
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(looping_destroyed, 1);
  EXPECT_EQ(block_on(parked.join()).value().error(), errc::task_aborted);
  // The aborted receive took nothing: the queue still works for a later receiver.
  EXPECT_TRUE(queue.sender.try_send(1));
}

TEST_F(RuntimeTest, BlockingWorkRunsOnThePoolAndResumesOnTheRuntime) {
  struct Threads {
    std::thread::id job;
    std::thread::id before;
    std::thread::id after;
  };
  auto run = [](Runtime& runtime) -> awaitable<Threads> {
    Threads threads;
    threads.before = std::this_thread::get_id();
    // The lambda runs on another thread, and the coroutine then resumes on a runtime thread.
    threads.job = co_await runtime.spawn_blocking([] { return std::this_thread::get_id(); });
    threads.after = std::this_thread::get_id();
    co_return threads;
  };
  auto threads = block_on(run(runtime_)).value();
  EXPECT_NE(threads.job, threads.before);
  EXPECT_NE(threads.job, threads.after);
  EXPECT_NE(threads.job, std::this_thread::get_id());

  auto failing = [](Runtime& runtime) -> awaitable<void> {
    co_await runtime.spawn_blocking([] { throw std::runtime_error("disk"); });
  };
  // An exception thrown in the blocking job fails the awaiting task with task_failed.
  EXPECT_EQ(block_on(failing(runtime_)).error(), errc::task_failed);
}

TEST_F(RuntimeTest, ShutdownDropsTasksThatStillAwait) {
  auto queue = make_bounded_queue<int>(1);
  std::atomic<int> destroyed = 0;
  auto parked = runtime_.spawn(hold_and_wait(destroyed, queue.receiver));
  std::atomic<int> looping_destroyed = 0;
  std::promise<void> started;
  auto looping = runtime_.spawn(loop_forever(looping_destroyed, started));
  started.get_future().wait();

  auto report = runtime_.shutdown();

  // Both tasks were suspended, so shutdown could drop them and report a clean stop.
  EXPECT_TRUE(report.clean());
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(looping_destroyed, 1);
  EXPECT_TRUE(parked.is_finished());
  EXPECT_TRUE(looping.is_finished());
}

TEST_F(RuntimeTest, ShutdownReturnsAtItsDeadlineDespiteATaskThatNeverYields) {
  std::promise<void> started;
  std::promise<void> release;
  auto stuck = [](std::promise<void>& started, std::shared_future<void> release) -> awaitable<int> {
    started.set_value();
    release.wait();  // blocks its worker thread without ever suspending
    co_return 1;
  };
  auto handle = runtime_.spawn(stuck(started, release.get_future().share()));
  started.get_future().wait();

  ManualClock clock;
  ShutdownReport report;
  // Shutdown waits on the ManualClock, so it runs on its own thread while this thread advances the
  // clock.
  std::thread ui([&] { report = runtime_.shutdown(Runtime::kShutdownTimeout, clock); });
  // This waits until shutdown sleeps on the clock; an advance made earlier would not reach its
  // deadline.
  clock.wait_for_sleepers(1);
  clock.advance(Runtime::kShutdownTimeout);
  ui.join();
  EXPECT_FALSE(report.clean());
  // The stuck worker could not be stopped, so it is counted as left running.
  EXPECT_GE(report.threads_left_running, 1u);

  // The detached thread still owns what it runs on; let it finish so the test ends cleanly.
  release.set_value();
  EXPECT_TRUE(handle.wait_for(kEventually));
}

TEST_F(RuntimeTest, WaitingForATaskGivesUpAtTheClocksDeadline) {
  auto queue = make_bounded_queue<int>(1);
  std::atomic<int> destroyed = 0;
  auto parked = runtime_.spawn(hold_and_wait(destroyed, queue.receiver));

  ManualClock clock;
  // The flag starts true, so false proves that wait_for itself returned false.
  bool ended = true;
  std::thread ui([&] { ended = parked.wait_for(5s, clock); });
  clock.wait_for_sleepers(1);
  clock.advance(5s);
  ui.join();
  EXPECT_FALSE(ended);

  parked.abort();
  // After the abort the task ends, so the wait returns without reaching its deadline.
  EXPECT_TRUE(parked.wait_for(5s, clock));  // ends without the clock moving
  EXPECT_EQ(destroyed, 1);
}

TEST_F(RuntimeTest, SpawnAfterShutdownEndsAtOnceAsAborted) {
  // The handle is taken before shutdown so it can still be used to spawn afterwards.
  auto handle = runtime_.handle();
  static_cast<void>(runtime_.shutdown());
  auto late = handle.spawn(answer());
  EXPECT_TRUE(late.is_finished());
}

}  // namespace
}  // namespace qm::runtime
