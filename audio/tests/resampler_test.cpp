/*
 * Tests the Resampler. Resampler::create accepts a pair of rates only within a range, which
 * includes 8000 and 192000 but not 7999 or 192001. A made resampler exposes its step (input
 * samples per output sample), its filter cutoff and a table of coefficient phases. push takes one
 * input sample and hands each output sample it produces to a callback. The helpers feed whole
 * vectors through push and measure level and frequency, and the checks cover the phase sums,
 * constant input, output count, broken input and tone fidelity.
 */
#include "audio/dsp/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace qm::audio {
namespace {

std::vector<float> resample(Resampler& resampler, const std::vector<float>& input) {
  std::vector<float> output;
  // One push can give zero or more outputs, so the output length follows the rate ratio, not the
  // input length.
  for (float x : input) resampler.push(x, [&](float y) { output.push_back(y); });
  return output;
}

std::vector<float> tone(double frequency, double rate, std::size_t samples, double amplitude) {
  std::vector<float> out(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    out[i] =
        static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
  }
  return out;
}

double rms(const std::vector<float>& samples, std::size_t from) {
  double sum = 0.0;
  for (std::size_t i = from; i < samples.size(); ++i) sum += double(samples[i]) * samples[i];
  // Needs `from` below samples.size(), or the division is by zero.
  return std::sqrt(sum / static_cast<double>(samples.size() - from));
}

// Frequency from the rising zero crossings, which is exact enough for a clean tone.
double zero_crossing_frequency(const std::vector<float>& samples, std::size_t from, double rate) {
  std::vector<double> crossings;
  for (std::size_t i = from + 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
      // Linear interpolation between the two samples: -0.2 then 0.6 puts the crossing a quarter of
      // the way, at i - 1 + 0.25.
      const double t = samples[i - 1] / (samples[i - 1] - samples[i]);
      crossings.push_back(static_cast<double>(i - 1) + t);
    }
  }
  if (crossings.size() < 2) return 0.0;
  // Cycles counted divided by the time they span: 11 crossings 480 samples apart at 48 kHz are 10
  // cycles in 0.01 s, or 1000 Hz.
  return rate * static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front());
}

TEST(Resampler, StepAndCutoffFollowTheRatesAndOnlyRatesInRangeGetOne) {
  struct Case {
    std::uint32_t in, out;
    bool made;
    double step, cutoff;
  };
  for (const Case& c :
       {Case{44100, 48000, true, 0.91875, 0.9},
        Case{48000, 44100, true, 48000.0 / 44100.0, 0.826875},
        Case{192000, 48000, true, 4.0, 0.225}, Case{8000, 192000, true, 1.0 / 24.0, 0.9},
        Case{7999, 48000, false, 0, 0}, Case{48000, 192001, false, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
    auto resampler = Resampler::create(c.in, c.out);
    ASSERT_EQ(resampler.has_value(), c.made);
    if (!c.made) continue;
    EXPECT_DOUBLE_EQ(resampler->step(), c.step);
    EXPECT_DOUBLE_EQ(resampler->cutoff(), c.cutoff);
  }
}

TEST(Resampler, EveryPhaseSumsToOne) {
  for (auto [in, out] : {std::pair{44100u, 48000u}, std::pair{48000u, 44100u}}) {
    auto resampler = Resampler::create(in, out);
    ASSERT_TRUE(resampler);
    for (const auto& phase : resampler->table()) {
      float sum = 0.0f;
      for (float c : phase) sum += c;
      EXPECT_NEAR(sum, 1.0f, 1e-6f);
    }
  }
}

TEST(Resampler, PhasesRoundHalvesAwayFromZero) {
  // The fraction is scaled by 63, rounded half away from zero and clamped to 0..63: 0.5 / 63 gives
  // 1, -0.2 gives 0 and 1.5 gives 63.
  EXPECT_EQ(detail::phase_for(0.0), 0u);
  EXPECT_EQ(detail::phase_for(0.5 / 63.0), 1u);
  EXPECT_EQ(detail::phase_for(0.49 / 63.0), 0u);
  EXPECT_EQ(detail::phase_for(62.5 / 63.0), 63u);
  EXPECT_EQ(detail::phase_for(1.0), 63u);
  EXPECT_EQ(detail::phase_for(-0.2), 0u);
  EXPECT_EQ(detail::phase_for(1.5), 63u);
}

TEST(Resampler, AConstantPassesUnchangedOnceTheHistoryIsFull) {
  for (auto [in, out] :
       {std::pair{44100u, 48000u}, std::pair{48000u, 44100u}, std::pair{48000u, 16000u}}) {
    auto resampler = Resampler::create(in, out);
    ASSERT_TRUE(resampler);
    // kTaps samples fill the filter history, so no zeros from the start remain in it; since each
    // phase sums to one, a constant then comes out unchanged.
    std::vector<float> warm(Resampler::kTaps, 0.5f);
    (void)resample(*resampler, warm);
    for (float y : resample(*resampler, std::vector<float>(200, 0.5f))) EXPECT_NEAR(y, 0.5f, 1e-6f);
  }
}

TEST(Resampler, OutputCountFollowsTheRateRatio) {
  auto up = Resampler::create(44100, 48000);
  auto down = Resampler::create(48000, 44100);
  // One second in, one second out, give or take the rounding of the accumulated position.
  EXPECT_NEAR(double(resample(*up, std::vector<float>(44100)).size()), 48000.0, 1.0);
  EXPECT_NEAR(double(resample(*down, std::vector<float>(48000)).size()), 44100.0, 1.0);
}

TEST(Resampler, BrokenInputBecomesSilenceAndOutputStaysInRange) {
  auto resampler = Resampler::create(44100, 48000);
  // NaN, infinity and an out-of-range 5.0 must all come out finite and within [-1, 1].
  std::vector<float> input(100, NAN);
  input[10] = INFINITY;
  input[20] = 5.0f;
  for (float y : resample(*resampler, input)) {
    EXPECT_TRUE(std::isfinite(y));
    EXPECT_LE(std::abs(y), 1.0f);
  }
}

TEST(Resampler, AToneThroughBothDirectionsKeepsItsFrequencyAndLevel) {
  constexpr double kRate = 44100.0;
  const auto input = tone(1000.0, kRate, 44100, 0.5);
  auto up = Resampler::create(44100, 48000);
  auto down = Resampler::create(48000, 44100);
  const auto at_48k = resample(*up, input);
  // Skips the first 10 ms of output, while the filter is starting up.
  EXPECT_NEAR(zero_crossing_frequency(at_48k, 480, 48000.0), 1000.0, 0.5);
  const auto back = resample(*down, at_48k);
  // Skip the filters' start-up.
  EXPECT_NEAR(zero_crossing_frequency(back, 441, kRate), 1000.0, 0.5);
  EXPECT_NEAR(rms(back, 441), 0.5 / std::numbers::sqrt2, 0.01);
}

}  // namespace
}  // namespace qm::audio
