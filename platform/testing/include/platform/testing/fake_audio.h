#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/device_layer.h"

namespace qm::platform::audio::testing {

// What a fake microphone records: a function of the device time, written in the stream's own
// format, rate and channels.
struct CaptureSignal {
  enum class Kind { silence, modulated_tone, white_noise, nan, infinity, recording, tone_bursts };

  // A tone whose loudness swells and fades three times a second, like syllables of speech.
  [[nodiscard]] static CaptureSignal modulated_tone(double frequency_hz, float amplitude);
  [[nodiscard]] static CaptureSignal white_noise(float amplitude);
  [[nodiscard]] static CaptureSignal silence() { return {}; }
  [[nodiscard]] static CaptureSignal nan() { return of_kind(Kind::nan); }
  [[nodiscard]] static CaptureSignal infinity() { return of_kind(Kind::infinity); }
  // Mono samples at `rate`, played once, then silence.
  [[nodiscard]] static CaptureSignal recording(std::vector<float> samples, std::uint32_t rate);
  // Silence, broken by a tone of `length` from every whole multiple of `period` on the monotonic
  // clock, so that whoever knows the clock knows when each burst began.
  [[nodiscard]] static CaptureSignal tone_bursts(double frequency_hz, float amplitude,
                                                 std::chrono::nanoseconds period,
                                                 std::chrono::nanoseconds length);

  [[nodiscard]] static CaptureSignal of_kind(Kind kind) {
    CaptureSignal signal;
    signal.kind = kind;
    return signal;
  }

  Kind kind = Kind::silence;
  double frequency_hz = 0.0;
  float amplitude = 0.0f;
  std::vector<float> samples;
  std::uint32_t samples_rate = 48000;
  std::chrono::nanoseconds burst_period{0};
  std::chrono::nanoseconds burst_length{0};
};

struct FakeDeviceSpec {
  std::string name;
  Direction direction = Direction::output;
  std::vector<ConfigRange> ranges;
  bool is_default = false;
  // Failures to inject.
  bool name_unreadable = false;
  bool start_fails = false;
  CaptureSignal signal;  // inputs only
  // How far the card's clock is off the monotonic clock, in parts per million: positive runs
  // fast (its 10 ms buffers carry that much more audio), negative slow. Real cards are off by up
  // to a few hundred.
  double drift_ppm = 0.0;
};

// Measures of recorded sound, for tests of what reached a device.
[[nodiscard]] double rms(std::span<const float> samples);
// The strongest frequency between low_hz and high_hz, scanned in steps of step_hz (Goertzel).
[[nodiscard]] double dominant_frequency(std::span<const float> samples, std::uint32_t rate,
                                        double low_hz = 50.0, double high_hz = 8000.0,
                                        double step_hz = 5.0);
// The RMS of the component at `frequency_hz` alone (Goertzel): what a sine of that frequency
// would measure with rms() by itself. Exact over a whole number of its periods.
[[nodiscard]] double level_at(std::span<const float> samples, std::uint32_t rate,
                              double frequency_hz);

// The output of one fake playback stream, first channel only, kept for the last seconds with
// the device time of each sample: when the card played it, from its start, on the monotonic
// clock (its frame number over the rate the drifting card really runs at). Thread-safe.
class FakeSink {
 public:
  using Duration = std::chrono::nanoseconds;
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::seconds kKept{5};

  explicit FakeSink(std::uint32_t rate, double drift_ppm = 0.0);

  [[nodiscard]] std::uint32_t rate() const noexcept { return rate_; }
  // The device time just after the last sample played.
  [[nodiscard]] Duration end_time() const;
  // The kept samples played in [from, to).
  [[nodiscard]] std::vector<float> samples(Duration from, Duration to) const;
  [[nodiscard]] double rms(Duration from, Duration to) const;
  [[nodiscard]] double level_at(double frequency_hz, Duration from, Duration to) const;
  [[nodiscard]] double dominant_frequency(Duration from, Duration to, double low_hz = 50.0,
                                          double high_hz = 8000.0, double step_hz = 5.0) const;
  // The device time of the first kept sample from `from` on whose magnitude reaches `threshold`.
  [[nodiscard]] std::optional<Duration> onset(float threshold,
                                              Duration from = Duration::zero()) const;
  // The monotonic time of device time 0: when the stream started. A buffer is written at the
  // end of its 10 ms, so its samples are heard one buffer after their device time.
  [[nodiscard]] TimePoint started_at() const;

  // Fake side.
  void append(std::span<const float> samples);
  void set_started_at(TimePoint start);

 private:
  [[nodiscard]] Duration time_of(std::uint64_t frame) const;
  [[nodiscard]] std::uint64_t frame_at(Duration time) const;

  std::uint32_t rate_;
  double played_rate_;  // frames per second of the monotonic clock
  mutable std::mutex mutex_;
  std::vector<float> ring_;
  std::uint64_t frames_ = 0;  // played since the stream started
  TimePoint started_at_{};
};

// How fake streams advance: in 10 ms buffers paced by the monotonic clock, each stream on a
// thread of its own, or only when the test calls step().
enum class Pacing { clock, manual };

// Sound devices declared by a test. Hosts made by host_factory() see the devices in the order
// they were added. Thread-safe.
class FakeAudioSystem {
 public:
  static constexpr std::chrono::milliseconds kBuffer{10};

  explicit FakeAudioSystem(Pacing pacing = Pacing::manual);
  FakeAudioSystem(const FakeAudioSystem&) = delete;
  FakeAudioSystem& operator=(const FakeAudioSystem&) = delete;
  ~FakeAudioSystem();

  void add_device(FakeDeviceSpec spec);
  void set_signal(std::string_view device, CaptureSignal signal);
  // Listing the devices fails from now on.
  void fail_enumeration(std::string message);
  // The device disappears from the lists and its running streams report an error.
  void unplug(std::string_view device);

  [[nodiscard]] HostFactory host_factory() const;

  // Manual pacing: every started stream runs `buffers` buffers of 10 ms, on this thread.
  void step(std::size_t buffers = 1);
  // The output of the newest stream built on `device`; null when there was none.
  [[nodiscard]] std::shared_ptr<const FakeSink> sink(std::string_view device) const;
  // Streams built and not yet released.
  [[nodiscard]] std::size_t live_streams() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qm::platform::audio::testing
