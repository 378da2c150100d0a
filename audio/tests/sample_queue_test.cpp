/*
 * Tests SampleQueue, a bounded ring of floats. push refuses a sample when the queue is full and
 * returns false, while force_push evicts the oldest samples to make room. pop yields nullopt when
 * the queue is empty. The batch forms take a span and return how many samples were moved, which is
 * bounded by free space or by what is held. A parameterized stress test runs producer and consumer
 * threads against one queue and checks that each value arrives at most once, exactly once without
 * forcing, and in its producer's order.
 */
#include "audio/sample_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace qm::audio {
namespace {

TEST(SampleQueue, ForcePushIntoAFullQueueKeepsTheNewestSamples) {
  SampleQueue queue(SampleQueue::kEngineCapacity);
  // The queue holds 4800 samples, so the 7 extra pushes evict 0 to 6.
  for (int i = 0; i < 4800 + 7; ++i) queue.force_push(static_cast<float>(i));
  EXPECT_EQ(queue.length(), 4800u);
  for (int i = 7; i < 4800 + 7; ++i) ASSERT_EQ(queue.pop(), static_cast<float>(i));
  EXPECT_EQ(queue.pop(), std::nullopt);
}

TEST(SampleQueue, PushIntoAFullQueueDropsTheNewSampleAndSaysSo) {
  SampleQueue queue(3);
  EXPECT_TRUE(queue.push(1.0f));
  EXPECT_TRUE(queue.push(2.0f));
  EXPECT_TRUE(queue.push(3.0f));
  EXPECT_FALSE(queue.push(4.0f));
  EXPECT_EQ(queue.length(), 3u);
  EXPECT_EQ(queue.pop(), 1.0f);
  // The pop freed a slot, so 5 is accepted and comes out after 3.
  EXPECT_TRUE(queue.push(5.0f));
  EXPECT_EQ(queue.pop(), 2.0f);
  EXPECT_EQ(queue.pop(), 3.0f);
  EXPECT_EQ(queue.pop(), 5.0f);
}

TEST(SampleQueue, PopOnAnEmptyQueueYieldsNothingAndLeavesItEmpty) {
  SampleQueue queue(4);
  EXPECT_EQ(queue.pop(), std::nullopt);
  EXPECT_EQ(queue.length(), 0u);
  EXPECT_TRUE(queue.push(0.25f));
  EXPECT_EQ(queue.pop(), 0.25f);
  EXPECT_EQ(queue.pop(), std::nullopt);
  EXPECT_EQ(queue.length(), 0u);
}

TEST(SampleQueue, BatchesMoveWhatFitsAcrossTheRingsWrap) {
  SampleQueue queue(5);
  const std::array<float, 4> first{1, 2, 3, 4};
  EXPECT_EQ(queue.push(first), 4u);
  std::array<float, 3> out{};
  EXPECT_EQ(queue.pop(out), 3u);
  EXPECT_EQ(out, (std::array<float, 3>{1, 2, 3}));

  // Four slots are free, two of them past the end of the ring.
  const std::array<float, 6> second{5, 6, 7, 8, 9, 10};
  // Values 5 to 8 fill the four free slots; 9 and 10 are dropped.
  EXPECT_EQ(queue.push(second), 4u) << "only what fits";
  EXPECT_EQ(queue.length(), 5u);
  std::array<float, 8> rest{};
  EXPECT_EQ(queue.pop(rest), 5u) << "only what is held";
  EXPECT_EQ((std::vector<float>(rest.begin(), rest.begin() + 5)),
            (std::vector<float>{4, 5, 6, 7, 8}));
  EXPECT_EQ(queue.pop(rest), 0u);

  // Six values into five slots: the first of the batch, 5, is evicted.
  queue.force_push(second);
  EXPECT_EQ(queue.pop(rest), 5u);
  EXPECT_EQ((std::vector<float>(rest.begin(), rest.begin() + 5)),
            (std::vector<float>{6, 7, 8, 9, 10}))
      << "a forced batch keeps the newest";
}

// Producers push distinct values (producer id and sequence number encoded exactly in a float)
// and consumers pop until every value has come through: nothing lost, duplicated or torn, and
// each producer's values in order. Run under ThreadSanitizer too.
struct StressCase {
  int producers;
  int consumers;
  bool force;
  // Batch size 1 uses the single-sample push and pop.
  std::size_t batch = 1;  // above 1: pushed and popped in batches of up to this many
};

class SampleQueueStress : public ::testing::TestWithParam<StressCase> {};

TEST_P(SampleQueueStress, EverySampleArrivesExactlyOnceInItsProducersOrder) {
  const StressCase c = GetParam();
  // Each value is i · 8 + p, at most 19999 · 8 + 7, well below 2^24; p takes 8 slots, so no case
  // may use more than 8 producers.
  constexpr int kPerProducer = 20'000;  // below 2^24 / 8, so every value is an exact float
  // A small ring fills and empties often, so the full and empty paths run many times.
  SampleQueue queue(64);
  std::atomic<int> remaining{c.producers * kPerProducer};
  std::vector<std::vector<int>> seen(c.consumers);

  std::vector<std::thread> threads;
  for (int p = 0; p < c.producers; ++p) {
    threads.emplace_back([&, p] {
      std::vector<float> batch;
      for (int i = 0; i < kPerProducer; ++i) {
        const auto value = static_cast<float>(i * 8 + p);
        if (c.batch > 1) {
          batch.push_back(value);
          // A batch is flushed when full or at the last value: in batches of 7, the 20000 values
          // make 2857 full batches and a last one of 1.
          if (batch.size() < c.batch && i + 1 < kPerProducer) continue;
          std::span<const float> rest(batch);
          if (c.force) {
            queue.force_push(rest);
          } else {
            while (!rest.empty()) {
              // push returns how many samples it took; the rest is retried after a yield.
              rest = rest.subspan(queue.push(rest));
              if (!rest.empty()) std::this_thread::yield();
            }
          }
          batch.clear();
        } else if (c.force) {
          queue.force_push(value);
        } else {
          while (!queue.push(value)) std::this_thread::yield();
        }
      }
    });
  }
  for (int k = 0; k < c.consumers; ++k) {
    threads.emplace_back([&, k] {
      std::vector<float> batch(c.batch);
      // Consumers stop once every value is counted, or when the main thread stores 0 in forced
      // mode.
      while (remaining.load() > 0) {
        std::size_t taken = 0;
        if (c.batch > 1) {
          taken = queue.pop(batch);
        } else if (auto value = queue.pop()) {
          batch[0] = *value;
          taken = 1;
        }
        for (std::size_t i = 0; i < taken; ++i) seen[k].push_back(static_cast<int>(batch[i]));
        remaining.fetch_sub(static_cast<int>(taken));
        if (taken == 0) std::this_thread::yield();
      }
    });
  }
  if (c.force) {
    // Evicted samples never arrive, so the count cannot reach zero: the producers being done
    // ends the run.
    for (int p = 0; p < c.producers; ++p) threads[p].join();
    remaining.store(0);
    // Producer threads were started first, so consumers begin at index c.producers.
    for (std::size_t t = c.producers; t < threads.size(); ++t) threads[t].join();
  } else {
    for (auto& thread : threads) thread.join();
  }

  std::vector<int> count(c.producers * kPerProducer, 0);
  for (const auto& values : seen) {
    std::vector<int> last(c.producers, -1);
    for (int value : values) {
      ASSERT_GE(value, 0);
      ASSERT_LT(value / 8, kPerProducer);
      ASSERT_LT(value % 8, c.producers);
      // One counter per producer and sequence number.
      ++count[(value % 8) * kPerProducer + value / 8];
      // One consumer sees each producer's values in the order they were pushed.
      EXPECT_GT(value / 8, last[value % 8]);
      last[value % 8] = value / 8;
    }
  }
  // With forcing some values may be evicted, so only duplicates are an error; without it each
  // value must arrive.
  for (int n : count) ASSERT_LE(n, 1);
  if (!c.force) {
    for (int n : count) ASSERT_EQ(n, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, SampleQueueStress,
                         ::testing::Values(StressCase{1, 1, false}, StressCase{4, 4, false},
                                           StressCase{4, 1, false}, StressCase{1, 4, false},
                                           StressCase{3, 2, true}, StressCase{1, 1, false, 960},
                                           StressCase{4, 4, false, 7}, StressCase{3, 2, true, 5}),
                         [](const auto& info) {
                           const StressCase& c = info.param;
                           // E.g. {3, 2, true, 5} gives the name
                           // 3producers2consumersForcedInBatchesOf5.
                           return std::to_string(c.producers) + "producers" +
                                  std::to_string(c.consumers) + "consumers" +
                                  (c.force ? "Forced" : "") +
                                  (c.batch > 1 ? "InBatchesOf" + std::to_string(c.batch) : "");
                         });

}  // namespace
}  // namespace qm::audio
