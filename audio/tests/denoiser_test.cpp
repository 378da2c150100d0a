#include "audio/dsp/denoiser.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

namespace qm::audio {
namespace {

constexpr double kRate = 48000.0;
constexpr std::size_t kSecond = 48000;

// A tone whose loudness swells and fades three times a second, like syllables of speech.
std::vector<float> modulated_tone(std::size_t samples, double frequency_hz, float amplitude) {
  std::vector<float> out(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double envelope = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * 3.0 * t);
    out[i] = static_cast<float>(amplitude * envelope *
                                std::sin(2.0 * std::numbers::pi * frequency_hz * t));
  }
  return out;
}

// Gaussian white noise (the sum of twelve uniform draws) with the given standard deviation.
std::vector<float> white_noise(std::size_t samples, double sigma) {
  std::vector<float> out(samples);
  std::uint64_t state = 1;
  for (float& sample : out) {
    double sum = 0.0;
    for (int draw = 0; draw < 12; ++draw) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      sum += static_cast<double>(state >> 40) / static_cast<double>(1ULL << 24);
    }
    sample = static_cast<float>(sigma * (sum - 6.0));
  }
  return out;
}

struct Denoised {
  std::vector<float> samples;
  std::vector<float> probabilities;  // one per frame
};

Denoised denoise(Denoiser& denoiser, const std::vector<float>& input) {
  Denoised out;
  out.samples.resize(input.size());
  for (std::size_t at = 0; at + kDenoiseFrame <= input.size(); at += kDenoiseFrame) {
    out.probabilities.push_back(
        denoiser.denoise(std::span<const float, kDenoiseFrame>(input.data() + at, kDenoiseFrame),
                         std::span<float, kDenoiseFrame>(out.samples.data() + at, kDenoiseFrame)));
  }
  return out;
}

double rms_db(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += double{samples[i]} * samples[i];
  return 10.0 * std::log10(sum / static_cast<double>(to - from));
}

double mean(const std::vector<float>& values, std::size_t from) {
  double sum = 0.0;
  for (std::size_t i = from; i < values.size(); ++i) sum += values[i];
  return sum / static_cast<double>(values.size() - from);
}

TEST(Denoiser, KeepsAVoiceLikeToneAtItsLevelAndCallsItVoice) {
  Denoiser denoiser;
  const auto tone = modulated_tone(3 * kSecond, 440.0, 0.3f);
  const Denoised out = denoise(denoiser, tone);
  // After the first second, which the suppressor needs to learn the signal.
  EXPECT_NEAR(rms_db(out.samples, kSecond, 3 * kSecond), rms_db(tone, kSecond, 3 * kSecond), 1.0);
  EXPECT_GT(mean(out.probabilities, 100), 0.5);
}

TEST(Denoiser, LowersWhiteNoiseAndDoesNotCallItVoice) {
  Denoiser denoiser;
  const auto noise = white_noise(6 * kSecond, 0.03);
  const Denoised out = denoise(denoiser, noise);
  // Once the suppressor has learnt the noise floor.
  EXPECT_LT(rms_db(out.samples, 3 * kSecond, 6 * kSecond),
            rms_db(noise, 3 * kSecond, 6 * kSecond) - 2.0);
  EXPECT_LT(mean(out.probabilities, 300), 0.3);
}

TEST(Denoiser, BrokenSamplesEnterAsSilenceAndFullScaleStaysInRange) {
  Denoiser denoiser;
  std::vector<float> input(kSecond / 10, 0.0f);
  for (std::size_t i = 0; i < input.size(); i += 4) {
    input[i] = NAN;
    input[i + 1] = INFINITY;
    input[i + 2] = -INFINITY;
    input[i + 3] = i % 8 == 0 ? 4.0f : -4.0f;
  }
  for (float sample : denoise(denoiser, input).samples) {
    ASSERT_TRUE(std::isfinite(sample));
    ASSERT_LE(std::abs(sample), 1.0f);
  }
}

// Each suppressor has its own module memory: the same input on four threads at once gives four
// identical outputs (and, under ThreadSanitizer, no race).
TEST(Denoiser, SuppressorsOnFourThreadsShareNothing) {
  const auto input = modulated_tone(kSecond / 2, 300.0, 0.4f);
  std::array<Denoised, 4> outputs;
  {
    std::vector<std::jthread> threads;
    for (Denoised& output : outputs) {
      threads.emplace_back([&input, &output] {
        Denoiser denoiser;
        output = denoise(denoiser, input);
      });
    }
  }
  for (const Denoised& output : outputs) {
    EXPECT_EQ(output.samples, outputs[0].samples);
    EXPECT_EQ(output.probabilities, outputs[0].probabilities);
  }
}

}  // namespace
}  // namespace qm::audio
