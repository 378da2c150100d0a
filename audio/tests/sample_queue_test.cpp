#include "audio/sample_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qm::audio {
namespace {

TEST(SampleQueue, ForcePushIntoAFullQueueKeepsTheNewestSamples) {
  SampleQueue queue(SampleQueue::kEngineCapacity);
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

// Producers push distinct values (producer id and sequence number encoded exactly in a float)
// and consumers pop until every value has come through: nothing lost, duplicated or torn, and
// each producer's values in order. Run under ThreadSanitizer too.
struct StressCase {
  int producers;
  int consumers;
  bool force;
};

class SampleQueueStress : public ::testing::TestWithParam<StressCase> {};

TEST_P(SampleQueueStress, EverySampleArrivesExactlyOnceInItsProducersOrder) {
  const StressCase c = GetParam();
  constexpr int kPerProducer = 20'000;  // below 2^24 / 8, so every value is an exact float
  SampleQueue queue(64);
  std::atomic<int> remaining{c.producers * kPerProducer};
  std::vector<std::vector<int>> seen(c.consumers);

  std::vector<std::thread> threads;
  for (int p = 0; p < c.producers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        const auto value = static_cast<float>(i * 8 + p);
        if (c.force) {
          queue.force_push(value);
        } else {
          while (!queue.push(value)) std::this_thread::yield();
        }
      }
    });
  }
  for (int k = 0; k < c.consumers; ++k) {
    threads.emplace_back([&, k] {
      while (remaining.load() > 0) {
        if (auto value = queue.pop()) {
          seen[k].push_back(static_cast<int>(*value));
          remaining.fetch_sub(1);
        } else {
          std::this_thread::yield();
        }
      }
    });
  }
  if (c.force) {
    // Evicted samples never arrive, so the count cannot reach zero: the producers being done
    // ends the run.
    for (int p = 0; p < c.producers; ++p) threads[p].join();
    remaining.store(0);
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
      ++count[(value % 8) * kPerProducer + value / 8];
      // One consumer sees each producer's values in the order they were pushed.
      EXPECT_GT(value / 8, last[value % 8]);
      last[value % 8] = value / 8;
    }
  }
  for (int n : count) ASSERT_LE(n, 1);
  if (!c.force) {
    for (int n : count) ASSERT_EQ(n, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, SampleQueueStress,
                         ::testing::Values(StressCase{1, 1, false}, StressCase{4, 4, false},
                                           StressCase{4, 1, false}, StressCase{1, 4, false},
                                           StressCase{3, 2, true}),
                         [](const auto& info) {
                           const StressCase& c = info.param;
                           return std::to_string(c.producers) + "producers" +
                                  std::to_string(c.consumers) + "consumers" +
                                  (c.force ? "Forced" : "");
                         });

}  // namespace
}  // namespace qm::audio
