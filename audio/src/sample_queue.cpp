#include "audio/sample_queue.h"

#include <cassert>

namespace qm::audio {

SampleQueue::SampleQueue(std::size_t capacity)
    : capacity_(capacity), slots_(std::make_unique<Slot[]>(capacity)) {
  assert(capacity > 0);
  for (std::size_t i = 0; i < capacity; ++i) {
    slots_[i].sequence.store(i, std::memory_order_relaxed);
    slots_[i].value.store(0.0f, std::memory_order_relaxed);
  }
}

bool SampleQueue::push(float sample) noexcept {
  std::uint64_t position = tail_.load(std::memory_order_relaxed);
  for (;;) {
    Slot& slot = slots_[position % capacity_];
    const std::uint64_t sequence = slot.sequence.load(std::memory_order_acquire);
    if (sequence == position) {
      if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
        slot.value.store(sample, std::memory_order_relaxed);
        slot.sequence.store(position + 1, std::memory_order_release);
        return true;
      }
    } else if (sequence < position) {
      // The slot still holds the sample of the previous lap: full.
      return false;
    } else {
      position = tail_.load(std::memory_order_relaxed);
    }
  }
}

std::optional<float> SampleQueue::pop() noexcept {
  std::uint64_t position = head_.load(std::memory_order_relaxed);
  for (;;) {
    Slot& slot = slots_[position % capacity_];
    const std::uint64_t sequence = slot.sequence.load(std::memory_order_acquire);
    if (sequence == position + 1) {
      if (head_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
        const float sample = slot.value.load(std::memory_order_relaxed);
        slot.sequence.store(position + capacity_, std::memory_order_release);
        return sample;
      }
    } else if (sequence < position + 1) {
      // Not written yet: empty.
      return std::nullopt;
    } else {
      position = head_.load(std::memory_order_relaxed);
    }
  }
}

std::size_t SampleQueue::ready_run(std::uint64_t position, std::uint64_t lag, std::size_t limit,
                                   bool& moved) const noexcept {
  std::size_t run = 0;
  while (run < limit) {
    const std::uint64_t expected = position + run + lag;
    const std::uint64_t sequence =
        slots_[(position + run) % capacity_].sequence.load(std::memory_order_acquire);
    if (sequence != expected) {
      // Ahead of it: another thread on the same side took it after the position was read.
      moved = sequence > expected;
      break;
    }
    ++run;
  }
  return run;
}

// A batch claims its run of slots with one exchange of the position: a frame moves with two
// atomic operations a sample instead of a contended compare-and-swap each.
std::size_t SampleQueue::push(std::span<const float> samples) noexcept {
  std::uint64_t position = tail_.load(std::memory_order_relaxed);
  for (;;) {
    // The free run from the position: only a producer that moves the tail past a free slot
    // may fill it, so the run stays free while the tail stays put.
    bool moved = false;
    const std::size_t run = ready_run(position, 0, samples.size(), moved);
    if (moved && run == 0) {
      position = tail_.load(std::memory_order_relaxed);
      continue;
    }
    if (run == 0) return 0;
    if (tail_.compare_exchange_weak(position, position + run, std::memory_order_relaxed)) {
      for (std::size_t i = 0; i < run; ++i) {
        Slot& slot = slots_[(position + i) % capacity_];
        slot.value.store(samples[i], std::memory_order_relaxed);
        slot.sequence.store(position + i + 1, std::memory_order_release);
      }
      return run;
    }
  }
}

std::size_t SampleQueue::pop(std::span<float> samples) noexcept {
  std::uint64_t position = head_.load(std::memory_order_relaxed);
  for (;;) {
    // The written run from the position: only a consumer that moves the head past a written
    // slot may empty it, so the run stays written while the head stays put.
    bool moved = false;
    const std::size_t run = ready_run(position, 1, samples.size(), moved);
    if (moved && run == 0) {
      position = head_.load(std::memory_order_relaxed);
      continue;
    }
    if (run == 0) return 0;
    if (head_.compare_exchange_weak(position, position + run, std::memory_order_relaxed)) {
      for (std::size_t i = 0; i < run; ++i) {
        Slot& slot = slots_[(position + i) % capacity_];
        samples[i] = slot.value.load(std::memory_order_relaxed);
        slot.sequence.store(position + i + capacity_, std::memory_order_release);
      }
      return run;
    }
  }
}

void SampleQueue::force_push(std::span<const float> samples) noexcept {
  while (!samples.empty()) {
    samples = samples.subspan(push(samples));
    if (!samples.empty()) (void)pop();
  }
}

void SampleQueue::force_push(float sample) noexcept {
  // Another producer may take the room made here first; then the next oldest goes as well.
  while (!push(sample)) (void)pop();
}

std::size_t SampleQueue::length() const noexcept {
  const std::uint64_t head = head_.load(std::memory_order_acquire);
  const std::uint64_t tail = tail_.load(std::memory_order_acquire);
  if (tail <= head) return 0;
  const std::uint64_t held = tail - head;
  return held > capacity_ ? capacity_ : static_cast<std::size_t>(held);
}

}  // namespace qm::audio
