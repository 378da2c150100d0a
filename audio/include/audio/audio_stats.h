#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace qm::audio {

// How often a delay fell into each half millisecond up to 250 ms (the last bucket holds all
// longer ones). Lock-free: the real-time side records, anyone reads.
class DelayHistogram {
 public:
  static constexpr std::chrono::microseconds kBucket{500};
  static constexpr std::size_t kBuckets = 500;

  void record(std::chrono::nanoseconds delay) noexcept;

  [[nodiscard]] std::uint64_t count() const noexcept;
  // The smallest delay that `fraction` of the recorded ones do not exceed, to the bucket's upper
  // edge; zero when nothing was recorded.
  [[nodiscard]] std::chrono::microseconds percentile(double fraction) const noexcept;

 private:
  std::array<std::atomic<std::uint64_t>, kBuckets> buckets_{};
};

// What one room's audio went through, for measurements and diagnostics: written with relaxed
// atomics by the device callbacks and the media task, read by anyone at any time.
struct AudioStats {
  // Playback device callbacks, and those that found the playback queue short of what they
  // needed and filled the rest with silence.
  std::atomic<std::uint64_t> playback_buffers{0};
  std::atomic<std::uint64_t> playback_dry_buffers{0};
  std::atomic<std::uint64_t> capture_buffers{0};

  // Media ticks handled; ticks handled after the next one was already due (caught up); ticks
  // never handled at all.
  std::atomic<std::uint64_t> ticks{0};
  std::atomic<std::uint64_t> ticks_caught_up{0};
  std::atomic<std::uint64_t> ticks_skipped{0};
  // How late each tick was handled after it fell due.
  DelayHistogram tick_lateness;

  // Frames encoded and written into the local track; notified at each.
  std::atomic<std::uint64_t> frames_sent{0};
};

}  // namespace qm::audio
