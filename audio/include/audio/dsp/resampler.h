#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "audio/dsp/sample_math.h"

namespace qm::audio {

// Converts one mono stream from one sample rate to another with a polyphase windowed-sinc
// filter: 64 fractional delays of 48 taps, about 48 multiply-adds per output sample.
//
// Real-time contract: push never allocates, locks or waits; the table is built once by
// create. One thread at a time.
class Resampler {
 public:
  static constexpr std::size_t kPhases = 64;
  static constexpr std::size_t kTaps = 48;
  static constexpr std::uint32_t kMinRate = 8000;
  static constexpr std::uint32_t kMaxRate = 192000;
  using Table = std::array<std::array<float, kTaps>, kPhases>;

  // None unless both rates lie in 8000..192000 Hz.
  [[nodiscard]] static std::optional<Resampler> create(std::uint32_t input_rate,
                                                       std::uint32_t output_rate);

  // Feeds one input sample and calls sink(float) for every output sample that falls due: none,
  // one or (when upsampling) more. Real-time safe.
  template <class Sink>
  void push(float sample, Sink&& sink);

  [[nodiscard]] const Table& table() const noexcept { return table_; }
  // Input samples per output sample.
  [[nodiscard]] double step() const noexcept { return step_; }
  // The low-pass edge as a share of the input's Nyquist frequency.
  [[nodiscard]] double cutoff() const noexcept { return cutoff_; }

 private:
  Resampler() = default;

  Table table_{};
  std::array<float, kTaps> history_{};
  std::size_t write_index_ = 0;  // the newest sample in history_
  // When the next output falls due, in input samples relative to the newest input.
  double position_ = 0.0;
  double step_ = 1.0;
  double cutoff_ = 1.0;
};

namespace detail {
// The table phase for a fractional delay of `frac` (0..1) input samples; halves round away from
// zero.
[[nodiscard]] std::size_t phase_for(double frac) noexcept;
}  // namespace detail

template <class Sink>
void Resampler::push(float sample, Sink&& sink) {
  write_index_ = (write_index_ + 1) % kTaps;
  history_[write_index_] = sanitize_sample(sample);
  while (position_ <= 1e-9) {
    const auto& phase = table_[detail::phase_for(-position_)];
    float y = 0.0f;
    for (std::size_t i = 0; i < kTaps; ++i) {
      y += history_[(write_index_ + kTaps - i) % kTaps] * phase[i];
    }
    sink(clamp_sample(y));
    position_ += step_;
  }
  position_ -= 1.0;
}

}  // namespace qm::audio
