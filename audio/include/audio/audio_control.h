#pragma once

#include <atomic>
#include <cstdint>

namespace qm::audio {

// The microphone gain and the flags shared by an engine's owner, its tasks and the device
// callbacks. Each field is a cell of its own, read and written without ordering against the
// others: a callback may act on an old value for the buffer it is filling.
class AudioControl {
 public:
  static constexpr std::uint16_t kDefaultGain = 100;

  AudioControl(bool muted, bool sound_off) noexcept : muted_(muted), sound_off_(sound_off) {}

  // Microphone gain in percent, applied by the frame encoder.
  [[nodiscard]] std::uint16_t gain() const noexcept { return gain_.load(kOrder); }
  void set_gain(std::uint16_t percent) noexcept { gain_.store(percent, kOrder); }
  // Capture discards all input.
  [[nodiscard]] bool muted() const noexcept { return muted_.load(kOrder); }
  void set_muted(bool muted) noexcept { muted_.store(muted, kOrder); }
  // Playback outputs silence and capture discards all input.
  [[nodiscard]] bool sound_off() const noexcept { return sound_off_.load(kOrder); }
  void set_sound_off(bool off) noexcept { sound_off_.store(off, kOrder); }
  // A device stream reported an error; the owner decides what follows.
  [[nodiscard]] bool device_failed() const noexcept { return device_failed_.load(kOrder); }
  void set_device_failed() noexcept { device_failed_.store(true, kOrder); }

 private:
  static constexpr std::memory_order kOrder = std::memory_order_relaxed;

  std::atomic<std::uint16_t> gain_{kDefaultGain};
  std::atomic<bool> muted_;
  std::atomic<bool> sound_off_;
  std::atomic<bool> device_failed_{false};
};

}  // namespace qm::audio
