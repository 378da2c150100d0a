#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace qm::audio {

// The most 48 kHz samples one playback callback has taken since the media task last looked:
// how much the queue must hold at any moment so that a callback that comes just before a frame
// is queued still finds enough. The playback callback records without locking; the media task
// takes it.
class PlaybackDemand {
 public:
  // Real-time safe.
  void record(std::int64_t samples) noexcept {
    std::int64_t most = most_.load(std::memory_order_relaxed);
    while (samples > most &&
           !most_.compare_exchange_weak(most, samples, std::memory_order_relaxed)) {
    }
  }

  // The most since the last take; none when no callback ran meanwhile.
  [[nodiscard]] std::optional<std::int64_t> take() noexcept {
    const std::int64_t most = most_.exchange(kNone, std::memory_order_relaxed);
    if (most == kNone) return std::nullopt;
    return most;
  }

 private:
  static constexpr std::int64_t kNone = -1;

  std::atomic<std::int64_t> most_{kNone};
};

}  // namespace qm::audio
