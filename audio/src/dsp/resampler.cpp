/*
 * Makes windowed-sinc resamplers. create accepts rates only within kMinRate..kMaxRate and sets the
 * cutoff to 0.9 times the lower of the two rates' shares. It precomputes one normalised
 * coefficient row per phase and records the step, the number of input samples consumed per output
 * sample.
 */
#include "audio/dsp/resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm::audio {
namespace {

constexpr double kCutoffShare = 0.9;
constexpr double kCentreTap = 23.0;

// The coefficients in double precision, each rounded to float, then every phase divided by its
// float sum so that a constant input passes unchanged whatever the phase.
Resampler::Table build_table(double cutoff) {
  using std::numbers::pi;
  constexpr auto phases = Resampler::kPhases;
  constexpr auto taps = Resampler::kTaps;
  Resampler::Table table{};
  for (std::size_t p = 0; p < phases; ++p) {
    for (std::size_t j = 0; j < taps; ++j) {
      // Phase 0 centres the sinc on tap 23 and the last phase on tap 24; the phases in between
      // step evenly across that one sample.
      const double x =
          static_cast<double>(j) - kCentreTap - static_cast<double>(p) / (phases - 1.0);
      // At x = 0 the sinc's limit, `cutoff`, replaces the 0/0.
      const double h = std::abs(x) < 1e-10 ? cutoff : std::sin(cutoff * pi * x) / (pi * x);
      // A Hann window across all taps, zero at both ends.
      const double window = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(j) / (taps - 1.0));
      table[p][j] = static_cast<float>(window * h);
    }
    float sum = 0.0f;
    for (float c : table[p]) sum += c;
    for (float& c : table[p]) c /= sum;
  }
  return table;
}

}  // namespace

namespace detail {

// Maps a fraction to the nearest phase; values outside [0, 1] clamp to the first or last phase.
std::size_t phase_for(double frac) noexcept {
  const double clamped = std::clamp(frac, 0.0, 1.0);
  return static_cast<std::size_t>(std::round(clamped * (Resampler::kPhases - 1.0)));
}

}  // namespace detail

std::optional<Resampler> Resampler::create(std::uint32_t input_rate, std::uint32_t output_rate) {
  const auto in_range = [](std::uint32_t rate) { return rate >= kMinRate && rate <= kMaxRate; };
  if (!in_range(input_rate) || !in_range(output_rate)) return std::nullopt;
  const double in = input_rate;
  const double out = output_rate;
  Resampler resampler;
  // Downsampling lowers the cutoff with the rate ratio: 48000 to 16000 gives 0.9 × 1/3 = 0.3,
  // while upsampling keeps 0.9.
  resampler.cutoff_ = kCutoffShare * std::min(out / in, 1.0);
  resampler.table_ = build_table(resampler.cutoff_);
  // 48000 into 44100 gives a step of about 1.088 input samples per output sample.
  resampler.step_ = in / out;
  return resampler;
}

}  // namespace qm::audio
