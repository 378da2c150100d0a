#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include "audio/audio_control.h"
#include "audio/audio_stats.h"
#include "audio/capture_wake.h"
#include "audio/dsp/resampler.h"
#include "audio/playback_demand.h"
#include "audio/sample_conversion.h"
#include "audio/sample_queue.h"

namespace qm::audio {

// What one capture stream's data callback owns. Device frames in, 48 kHz mono out.
struct CaptureStreamState {
  std::shared_ptr<AudioControl> control;
  std::shared_ptr<SampleQueue> capture_queue;
  std::size_t channels = 1;  // 1 to 8
  // Present when the device does not run at 48 kHz.
  std::optional<audio::Resampler> resampler;
  std::shared_ptr<AudioStats> stats{};  // none in tests that do not look
  // Told once the queue holds a whole frame; none where nobody waits for one.
  std::shared_ptr<CaptureWake> wake{};
};

// What one playback stream's data callback owns. 48 kHz mono in, device frames out.
struct PlaybackStreamState {
  static constexpr std::size_t kOutputQueueCapacity = 24;

  // Device-rate samples resampled ahead of the device; stays empty without a resampler.
  SampleQueue output_queue{kOutputQueueCapacity};
  std::optional<audio::Resampler> resampler;
  std::size_t channels = 1;  // 1 to 8
  std::shared_ptr<SampleQueue> playback_queue;
  std::shared_ptr<AudioControl> control;
  std::shared_ptr<AudioStats> stats{};  // none in tests that do not look
  // How much each callback takes; none where nobody paces the queue.
  std::shared_ptr<PlaybackDemand> demand{};
};

// The device callbacks. Real-time contract: they never allocate, lock or wait; an empty playback
// queue plays silence and a full capture queue loses its oldest samples. A trailing incomplete
// frame is ignored on capture and left untouched on playback.
template <DeviceSample Sample>
void on_capture_data(CaptureStreamState& state, std::span<const Sample> buffer) noexcept;

template <DeviceSample Sample>
void on_playback_data(PlaybackStreamState& state, std::span<Sample> buffer) noexcept;

}  // namespace qm::audio
