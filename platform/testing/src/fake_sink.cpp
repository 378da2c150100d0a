/*
 * Measures captured mono float audio for tests: RMS, the power at one frequency by the Goertzel
 * recurrence, the strongest frequency on a scan, and the level of one sine. FakeSink keeps the
 * newest frames in a mutex-guarded ring that append fills and every query reads under the same
 * lock. Frame indices map to time through played_rate_, which includes the drift. Each query first
 * copies a time window out of the ring, then measures that copy.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "platform/testing/fake_audio.h"

namespace qm::platform::audio::testing {

// Returns 0 for no samples; for {1, -1} the sum of squares is 2, divided by 2 frames, giving 1.
double rms(std::span<const float> samples) {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  // Squares are summed in double so a long window loses no precision to float rounding.
  for (float sample : samples) sum += double(sample) * sample;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

namespace {

// Goertzel: the power of one frequency without a whole transform.
double goertzel_power(std::span<const float> samples, std::uint32_t rate, double frequency) {
  // The coefficient is 2cos(2πf/rate); for f equal to a quarter of the rate it is 0.
  const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
  double previous = 0.0;
  double before_previous = 0.0;
  for (float sample : samples) {
    const double current = sample + coefficient * previous - before_previous;
    before_previous = previous;
    previous = current;
  }
  // The squared magnitude of the bin comes from the last two states of the recurrence, with no
  // final complex step.
  return previous * previous + before_previous * before_previous -
         coefficient * previous * before_previous;
}

}  // namespace

// Scans from low_hz up to high_hz in step_hz steps and keeps the first frequency with the greatest
// power. On empty samples every power is 0, so low_hz is returned. If low_hz exceeds high_hz, the
// result is 0. step_hz must be positive or the loop never ends.
double dominant_frequency(std::span<const float> samples, std::uint32_t rate, double low_hz,
                          double high_hz, double step_hz) {
  double best_frequency = 0.0;
  double best_power = -1.0;
  for (double frequency = low_hz; frequency <= high_hz; frequency += step_hz) {
    const double power = goertzel_power(samples, rate, frequency);
    if (power > best_power) {
      best_power = power;
      best_frequency = frequency;
    }
  }
  return best_frequency;
}

double level_at(std::span<const float> samples, std::uint32_t rate, double frequency_hz) {
  if (samples.empty()) return 0.0;
  // A sine of amplitude a over n samples has a Goertzel magnitude of a * n / 2; its RMS is
  // a / sqrt(2).
  const double magnitude = std::sqrt(std::max(goertzel_power(samples, rate, frequency_hz), 0.0));
  // For amplitude 1 over 480 samples, the magnitude is 240, and sqrt2 · 240 / 480 ≈ 0.707.
  return std::numbers::sqrt2 * magnitude / static_cast<double>(samples.size());
}

// At 48000 Hz and 100 ppm, played_rate_ is 48004.8 frames per second. The ring keeps rate ×
// kKept.count() samples.
FakeSink::FakeSink(std::uint32_t rate, double drift_ppm)
    : rate_(rate),
      played_rate_(rate * (1.0 + drift_ppm * 1e-6)),
      ring_(static_cast<std::size_t>(rate) * kKept.count()) {}

FakeSink::Duration FakeSink::time_of(std::uint64_t frame) const {
  return std::chrono::duration_cast<Duration>(
      std::chrono::duration<double>(static_cast<double>(frame) / played_rate_));
}

// Rounds up to the first frame at or after the time. For example, 1 ms at 48004.8 gives 48.0048,
// which becomes frame 49. Times of zero or less give frame 0.
std::uint64_t FakeSink::frame_at(Duration time) const {
  if (time.count() <= 0) return 0;
  return static_cast<std::uint64_t>(
      std::ceil(std::chrono::duration<double>(time).count() * played_rate_));
}

void FakeSink::append(std::span<const float> samples) {
  std::lock_guard lock(mutex_);
  // frames_ counts every frame ever appended, so its value modulo the ring size overwrites the
  // oldest sample once the ring is full.
  for (float sample : samples) ring_[frames_++ % ring_.size()] = sample;
}

FakeSink::Duration FakeSink::end_time() const {
  std::lock_guard lock(mutex_);
  return time_of(frames_);
}

std::vector<float> FakeSink::samples(Duration from, Duration to) const {
  std::lock_guard lock(mutex_);
  // This is the oldest frame still held: with a ring of 1000 and frames_ of 2500, it is 1500.
  const std::uint64_t oldest = frames_ > ring_.size() ? frames_ - ring_.size() : 0;
  const std::uint64_t first = std::max(frame_at(from), oldest);
  // The window is clamped to held frames and to frames already written, so a window past the end
  // is cut short.
  const std::uint64_t last = std::min(frame_at(to), frames_);
  std::vector<float> out;
  if (first >= last) return out;
  // At most two runs of the ring, copied whole: the stream's append waits for this lock.
  out.reserve(static_cast<std::size_t>(last - first));
  for (std::uint64_t frame = first; frame < last;) {
    const std::size_t at = static_cast<std::size_t>(frame % ring_.size());
    // Each run ends at the window's end or at the ring's end, whichever comes first.
    const std::size_t run =
        static_cast<std::size_t>(std::min<std::uint64_t>(last - frame, ring_.size() - at));
    out.insert(out.end(), ring_.begin() + static_cast<std::ptrdiff_t>(at),
               ring_.begin() + static_cast<std::ptrdiff_t>(at + run));
    frame += run;
  }
  return out;
}

// Window bounds use played_rate_, while the analysis below uses the nominal rate_.
double FakeSink::rms(Duration from, Duration to) const { return testing::rms(samples(from, to)); }

double FakeSink::level_at(double frequency_hz, Duration from, Duration to) const {
  return testing::level_at(samples(from, to), rate_, frequency_hz);
}

double FakeSink::dominant_frequency(Duration from, Duration to, double low_hz, double high_hz,
                                    double step_hz) const {
  return testing::dominant_frequency(samples(from, to), rate_, low_hz, high_hz, step_hz);
}

// Checks frame by frame under the lock, from the later of the oldest held frame and from. Returns
// the time of the first sample whose magnitude reaches threshold, or nullopt if none does.
std::optional<FakeSink::Duration> FakeSink::onset(float threshold, Duration from) const {
  std::lock_guard lock(mutex_);
  const std::uint64_t oldest = frames_ > ring_.size() ? frames_ - ring_.size() : 0;
  for (std::uint64_t frame = std::max(oldest, frame_at(from)); frame < frames_; ++frame) {
    if (std::abs(ring_[frame % ring_.size()]) >= threshold) return time_of(frame);
  }
  return std::nullopt;
}

// started_at_ shares the ring's mutex, so a reader and set_started_at never race.
FakeSink::TimePoint FakeSink::started_at() const {
  std::lock_guard lock(mutex_);
  return started_at_;
}

void FakeSink::set_started_at(TimePoint start) {
  std::lock_guard lock(mutex_);
  started_at_ = start;
}

}  // namespace qm::platform::audio::testing
