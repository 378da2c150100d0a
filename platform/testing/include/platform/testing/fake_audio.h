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
  enum class Kind { silence, modulated_tone, white_noise, nan, infinity, recording };

  // A tone whose loudness swells and fades three times a second, like syllables of speech.
  [[nodiscard]] static CaptureSignal modulated_tone(double frequency_hz, float amplitude);
  [[nodiscard]] static CaptureSignal white_noise(float amplitude);
  [[nodiscard]] static CaptureSignal silence() { return {}; }
  [[nodiscard]] static CaptureSignal nan() { return of_kind(Kind::nan); }
  [[nodiscard]] static CaptureSignal infinity() { return of_kind(Kind::infinity); }
  // Mono samples at `rate`, played once, then silence.
  [[nodiscard]] static CaptureSignal recording(std::vector<float> samples, std::uint32_t rate);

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
};

// Measures of recorded sound, for tests of what reached a device.
[[nodiscard]] double rms(std::span<const float> samples);
// The strongest frequency between low_hz and high_hz, scanned in steps of step_hz (Goertzel).
[[nodiscard]] double dominant_frequency(std::span<const float> samples, std::uint32_t rate,
                                        double low_hz = 50.0, double high_hz = 8000.0,
                                        double step_hz = 5.0);
// The amplitude of the sinusoid at `frequency_hz` (Goertzel), so that one voice among several can
// be told apart: a full-scale sine gives 1.
[[nodiscard]] double tone_amplitude(std::span<const float> samples, std::uint32_t rate,
                                    double frequency_hz);

// The output of one fake playback stream, first channel only, kept for the last seconds with
// the device time of each sample (its frame number over the rate). Thread-safe.
class FakeSink {
 public:
  using Duration = std::chrono::nanoseconds;
  static constexpr std::chrono::seconds kKept{5};

  explicit FakeSink(std::uint32_t rate);

  [[nodiscard]] std::uint32_t rate() const noexcept { return rate_; }
  // The device time just after the last sample played.
  [[nodiscard]] Duration end_time() const;
  // The kept samples played in [from, to).
  [[nodiscard]] std::vector<float> samples(Duration from, Duration to) const;
  [[nodiscard]] double rms(Duration from, Duration to) const;
  [[nodiscard]] double dominant_frequency(Duration from, Duration to, double low_hz = 50.0,
                                          double high_hz = 8000.0, double step_hz = 5.0) const;
  [[nodiscard]] double tone_amplitude(Duration from, Duration to, double frequency_hz) const;
  // The device time of the first kept sample whose magnitude reaches `threshold`.
  [[nodiscard]] std::optional<Duration> onset(float threshold) const;

  // Fake side.
  void append(std::span<const float> samples);

 private:
  [[nodiscard]] Duration time_of(std::uint64_t frame) const;
  [[nodiscard]] std::uint64_t frame_at(Duration time) const;

  std::uint32_t rate_;
  mutable std::mutex mutex_;
  std::vector<float> ring_;
  std::uint64_t frames_ = 0;  // played since the stream started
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
