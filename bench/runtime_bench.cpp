#include <benchmark/benchmark.h>

#include <chrono>

#include "runtime/bounded_queue.h"
#include "runtime/runtime.h"

namespace {

using namespace qm::runtime;

// The UI side's path: a command queued without waiting and taken by the worker.
void BM_QueueTrySendTryReceive(benchmark::State& state) {
  auto queue = make_bounded_queue<int>(32);
  for (auto _ : state) {
    static_cast<void>(queue.sender.try_send(1));
    benchmark::DoNotOptimize(queue.receiver.try_receive());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueueTrySendTryReceive);

// A full queue rejecting a send: what a burst of clicks costs the UI thread.
void BM_QueueTrySendFull(benchmark::State& state) {
  auto queue = make_bounded_queue<int>(1);
  static_cast<void>(queue.sender.try_send(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(queue.sender.try_send(1));
  }
}
BENCHMARK(BM_QueueTrySendFull);

boost::asio::awaitable<int> trivial() { co_return 1; }

// Spawning a task and waiting for it from outside the runtime, as the UI thread does.
void BM_SpawnAndWait(benchmark::State& state) {
  auto runtime = Runtime::create().value();
  for (auto _ : state) {
    auto handle = runtime.spawn(trivial());
    benchmark::DoNotOptimize(handle.wait_for(std::chrono::minutes(1)));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpawnAndWait);

boost::asio::awaitable<void> consume(QueueReceiver<int> receiver, int count) {
  for (int i = 0; i < count; ++i) {
    benchmark::DoNotOptimize(co_await receiver.receive());
  }
}

// Items sent from a foreign thread to a task parked on receive(): the wake-up path.
void BM_QueueToParkedTask(benchmark::State& state) {
  constexpr int kItems = 10000;
  auto runtime = Runtime::create().value();
  for (auto _ : state) {
    auto queue = make_bounded_queue<int>(32);
    auto consumer = runtime.spawn(consume(std::move(queue.receiver), kItems));
    for (int sent = 0; sent < kItems;) {
      if (queue.sender.try_send(sent)) ++sent;
    }
    benchmark::DoNotOptimize(consumer.wait_for(std::chrono::minutes(1)));
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_QueueToParkedTask)->Unit(benchmark::kMillisecond);

}  // namespace
