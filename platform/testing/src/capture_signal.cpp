/*
 * Each CaptureSignal factory sets only the fields its kind reads and leaves the rest at their
 * defaults. SignalGenerator in the fake audio code reads them frame by frame.
 */
#include <utility>

#include "platform/testing/fake_audio.h"

namespace qm::platform::audio::testing {

CaptureSignal CaptureSignal::modulated_tone(double frequency_hz, float amplitude) {
  CaptureSignal signal;
  signal.kind = Kind::modulated_tone;
  signal.frequency_hz = frequency_hz;
  signal.amplitude = amplitude;
  return signal;
}

CaptureSignal CaptureSignal::white_noise(float amplitude) {
  CaptureSignal signal;
  signal.kind = Kind::white_noise;
  signal.amplitude = amplitude;
  return signal;
}

CaptureSignal CaptureSignal::recording(std::vector<float> samples, std::uint32_t rate) {
  CaptureSignal signal;
  signal.kind = Kind::recording;
  // The samples are moved in, so a long recording is not copied. samples_rate is the rate they
  // were made at and may differ from the stream's rate.
  signal.samples = std::move(samples);
  signal.samples_rate = rate;
  return signal;
}

CaptureSignal CaptureSignal::tone_bursts(double frequency_hz, float amplitude,
                                         std::chrono::nanoseconds period,
                                         std::chrono::nanoseconds length) {
  CaptureSignal signal;
  signal.kind = Kind::tone_bursts;
  signal.frequency_hz = frequency_hz;
  signal.amplitude = amplitude;
  signal.burst_period = period;
  signal.burst_length = length;
  return signal;
}

}  // namespace qm::platform::audio::testing
