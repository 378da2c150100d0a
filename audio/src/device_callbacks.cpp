#include "audio/device_callbacks.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "audio/dsp/sample_math.h"
#include "audio/voice_frame.h"

namespace qm::audio {
namespace {

// Samples move between a callback and its queue in chunks of this many, held on the stack: one
// batch operation on the queue each instead of one a sample.
constexpr std::size_t kChunk = 256;

// Fills `samples` with what the device plays next; sets `dry` when the playback queue had
// nothing left to give.
void next_playback_samples(PlaybackStreamState& state, std::span<float> samples,
                           bool& dry) noexcept {
  if (!state.resampler) {
    const std::size_t taken = state.playback_queue->pop(samples);
    if (taken < samples.size()) dry = true;
    std::fill(samples.begin() + static_cast<std::ptrdiff_t>(taken), samples.end(), 0.0f);
    return;
  }
  const auto take = [&state, &dry] {
    const auto sample = state.playback_queue->pop();
    if (!sample) dry = true;
    return sample.value_or(0.0f);
  };
  for (float& sample : samples) {
    while (state.output_queue.length() == 0) {
      // The output queue only fills here, so a full one cannot drop anything that was wanted.
      state.resampler->push(take(), [&state](float y) { (void)state.output_queue.push(y); });
    }
    sample = state.output_queue.pop().value_or(0.0f);
  }
}

}  // namespace

template <DeviceSample Sample>
void on_capture_data(CaptureStreamState& state, std::span<const Sample> buffer) noexcept {
  if (state.stats) state.stats->capture_buffers.fetch_add(1, std::memory_order_relaxed);
  if (state.control->muted() || state.control->sound_off()) return;
  const std::size_t channels = state.channels;
  const std::size_t frames = buffer.size() / channels;
  SampleQueue& queue = *state.capture_queue;
  std::array<float, kChunk> chunk;
  std::size_t held = 0;
  const auto put = [&](float sample) {
    chunk[held++] = sample;
    if (held == kChunk) {
      queue.force_push(chunk);
      held = 0;
    }
  };
  for (std::size_t frame = 0; frame < frames; ++frame) {
    float sum = 0.0f;
    for (std::size_t c = 0; c < channels; ++c) sum += sample_to_float(buffer[frame * channels + c]);
    const float mono = sanitize_sample(sum / static_cast<float>(channels));
    if (state.resampler) {
      state.resampler->push(mono, put);
    } else {
      put(mono);
    }
  }
  queue.force_push(std::span<const float>(chunk).first(held));
  if (state.wake && queue.length() >= kVoiceFrame) state.wake->notify();
}

template <DeviceSample Sample>
void on_playback_data(PlaybackStreamState& state, std::span<Sample> buffer) noexcept {
  const std::size_t channels = state.channels;
  const std::size_t frames = buffer.size() / channels;
  if (state.demand) {
    // In 48 kHz samples: a resampler takes `step` of them for every device frame.
    const double step = state.resampler ? state.resampler->step() : 1.0;
    state.demand->record(static_cast<std::int64_t>(static_cast<double>(frames) * step + 0.5));
  }
  bool dry = false;
  std::array<float, kChunk> chunk;
  for (std::size_t start = 0; start < frames; start += kChunk) {
    const auto samples = std::span(chunk).first(std::min(kChunk, frames - start));
    // Taken either way, so the queue drains at the device's pace while the sound is off.
    next_playback_samples(state, samples, dry);
    const bool sound_off = state.control->sound_off();
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // A NaN from a faulty producer becomes silence: converting it to an integer is undefined.
      const Sample value = sound_off ? silence_sample<Sample>()
                                     : float_to_sample<Sample>(sanitize_sample(samples[i]));
      const std::size_t frame = start + i;
      for (std::size_t c = 0; c < channels; ++c) buffer[frame * channels + c] = value;
    }
  }
  if (state.stats) {
    state.stats->playback_buffers.fetch_add(1, std::memory_order_relaxed);
    if (dry) state.stats->playback_dry_buffers.fetch_add(1, std::memory_order_relaxed);
  }
}

template void on_capture_data<float>(CaptureStreamState&, std::span<const float>) noexcept;
template void on_capture_data<std::int32_t>(CaptureStreamState&,
                                            std::span<const std::int32_t>) noexcept;
template void on_capture_data<std::int16_t>(CaptureStreamState&,
                                            std::span<const std::int16_t>) noexcept;
template void on_capture_data<std::uint16_t>(CaptureStreamState&,
                                             std::span<const std::uint16_t>) noexcept;
template void on_playback_data<float>(PlaybackStreamState&, std::span<float>) noexcept;
template void on_playback_data<std::int32_t>(PlaybackStreamState&,
                                             std::span<std::int32_t>) noexcept;
template void on_playback_data<std::int16_t>(PlaybackStreamState&,
                                             std::span<std::int16_t>) noexcept;
template void on_playback_data<std::uint16_t>(PlaybackStreamState&,
                                              std::span<std::uint16_t>) noexcept;

}  // namespace qm::audio
