#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace qm::audio {

// A bounded lock-free queue of f32 samples between the device callbacks and the tasks. Any
// thread may call any operation at any time; none of them allocates, locks or waits, so the
// real-time callbacks may use them all.
//
// A ring of slots, each with a sequence number that says whose turn the slot is: the producer's
// of position p when it equals p, the consumer's of p when it equals p + 1. Positions count up
// for ever (64 bits do not wrap), so the capacity need not be a power of two.
class SampleQueue {
 public:
  // 100 ms at 48 kHz: the bound on the latency an engine queue adds.
  static constexpr std::size_t kEngineCapacity = 4800;

  explicit SampleQueue(std::size_t capacity);
  SampleQueue(const SampleQueue&) = delete;
  SampleQueue& operator=(const SampleQueue&) = delete;

  [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }

  // Appends the sample; false, with the sample dropped and the queue unchanged, when it is full.
  [[nodiscard]] bool push(float sample) noexcept;
  // Appends the sample, removing the oldest ones first while the queue is full.
  void force_push(float sample) noexcept;
  // Appends as many of the samples, from the first on, as there is room for; returns how many.
  [[nodiscard]] std::size_t push(std::span<const float> samples) noexcept;
  // Appends the samples, removing the oldest ones first while the queue is full.
  void force_push(std::span<const float> samples) noexcept;
  // The oldest sample, or nothing when the queue is empty.
  [[nodiscard]] std::optional<float> pop() noexcept;
  // Fills `samples` from the oldest on with as many as are held; returns how many.
  [[nodiscard]] std::size_t pop(std::span<float> samples) noexcept;
  // The number of samples held; only a snapshot while other threads use the queue.
  [[nodiscard]] std::size_t length() const noexcept;

 private:
  struct Slot {
    std::atomic<std::uint64_t> sequence;
    std::atomic<float> value;
  };

  // How many slots from `position`, up to `limit`, hold `position + i + lag` as their sequence:
  // free for a producer (lag 0), written for a consumer (lag 1). `moved` when the slot that ends
  // the run is ahead of that, taken by another thread after `position` was read.
  [[nodiscard]] std::size_t ready_run(std::uint64_t position, std::uint64_t lag, std::size_t limit,
                                      bool& moved) const noexcept;

  std::size_t capacity_;
  std::unique_ptr<Slot[]> slots_;
  // Apart, so producers and consumers do not invalidate each other's cache line.
  alignas(64) std::atomic<std::uint64_t> tail_{0};  // next position to push
  alignas(64) std::atomic<std::uint64_t> head_{0};  // next position to pop
};

}  // namespace qm::audio
