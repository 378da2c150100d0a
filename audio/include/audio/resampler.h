#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "audio/sample_math.h"

namespace qm::audio {

// Converts one mono stream from one sample rate to another with a polyphase windowed-sinc
// filter: 64 fractional delays of 48 taps, about 48 multiply-adds per output sample.
//
// Real-time contract: resampler_push never allocates, locks or waits; the table is built once
// by new_resampler. One thread at a time.
class Resampler {
 public:
  static constexpr std::size_t kPhases = 64;
  static constexpr std::size_t kTaps = 48;
  using Table = std::array<std::array<float, kTaps>, kPhases>;

  [[nodiscard]] const Table& table() const noexcept { return table_; }
  // Input samples per output sample.
  [[nodiscard]] double step() const noexcept { return step_; }
  // The low-pass edge as a share of the input's Nyquist frequency.
  [[nodiscard]] double cutoff() const noexcept { return cutoff_; }

 private:
  friend std::optional<Resampler> new_resampler(std::uint32_t input_rate,
                                                std::uint32_t output_rate);
  template <class Sink>
  friend void resampler_push(Resampler& resampler, float sample, Sink&& sink);

  Resampler() = default;

  Table table_{};
  std::array<float, kTaps> history_{};
  std::size_t write_index_ = 0;  // the newest sample in history_
  // When the next output falls due, in input samples relative to the newest input.
  double position_ = 0.0;
  double step_ = 1.0;
  double cutoff_ = 1.0;
};

inline constexpr std::uint32_t kMinResamplerRate = 8000;
inline constexpr std::uint32_t kMaxResamplerRate = 192000;

// None unless both rates lie in 8000..192000 Hz.
[[nodiscard]] std::optional<Resampler> new_resampler(std::uint32_t input_rate,
                                                     std::uint32_t output_rate);

namespace detail {
// The table phase for a fractional delay of `frac` (0..1) input samples; halves round away from
// zero.
[[nodiscard]] std::size_t phase_for(double frac) noexcept;
}  // namespace detail

// Feeds one input sample and calls sink(float) for every output sample that falls due: none,
// one or (when upsampling) more. Real-time safe.
template <class Sink>
void resampler_push(Resampler& resampler, float sample, Sink&& sink) {
  constexpr std::size_t taps = Resampler::kTaps;
  resampler.write_index_ = (resampler.write_index_ + 1) % taps;
  resampler.history_[resampler.write_index_] = sanitize_sample(sample);
  while (resampler.position_ <= 1e-9) {
    const auto& phase = resampler.table_[detail::phase_for(-resampler.position_)];
    float y = 0.0f;
    for (std::size_t i = 0; i < taps; ++i) {
      y += resampler.history_[(resampler.write_index_ + taps - i) % taps] * phase[i];
    }
    sink(clamp_sample(y));
    resampler.position_ += resampler.step_;
  }
  resampler.position_ -= 1.0;
}

}  // namespace qm::audio
