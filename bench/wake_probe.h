#pragma once

#include <atomic>
#include <thread>

#include "audio/audio_stats.h"

namespace qm::bench {

// A thread at the media thread's priority that does nothing but sleep to the next 20 ms and note
// how late it woke: the scheduler's own share of the media ticks' lateness, printed beside it.
class WakeProbe {
 public:
  WakeProbe();
  WakeProbe(const WakeProbe&) = delete;
  WakeProbe& operator=(const WakeProbe&) = delete;
  ~WakeProbe();

  [[nodiscard]] const audio::DelayHistogram& lateness() const noexcept { return lateness_; }

 private:
  void run();

  audio::DelayHistogram lateness_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace qm::bench
