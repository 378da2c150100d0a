#pragma once

#include <memory>
#include <optional>
#include <string>

#include "audio/audio_control.h"
#include "audio/audio_error.h"
#include "audio/audio_stats.h"
#include "audio/capture_wake.h"
#include "audio/device_lookup.h"
#include "audio/playback_demand.h"
#include "audio/sample_queue.h"

namespace qm::audio {

// What the device callbacks share with the rest of the program: the two queues (48 kHz mono),
// the control block, the counters, and the signals the media task paces itself by. Each lives
// as long as its last holder; the last two may be left out.
struct StreamLinks {
  std::shared_ptr<SampleQueue> capture_queue{};
  std::shared_ptr<SampleQueue> playback_queue{};
  std::shared_ptr<AudioControl> control{};
  std::shared_ptr<AudioStats> stats{};
  std::shared_ptr<CaptureWake> capture_wake{};
  std::shared_ptr<PlaybackDemand> playback_demand{};
};

// An engine's open streams. Releasing them releases the capture stream first; the device
// callbacks stop with them.
class AudioStreams {
 public:
  AudioStreams(std::unique_ptr<device::Stream> capture, std::unique_ptr<device::Stream> playback)
      : capture_(std::move(capture)), playback_(std::move(playback)) {}
  AudioStreams(AudioStreams&&) noexcept = default;
  AudioStreams& operator=(AudioStreams&&) = delete;
  ~AudioStreams() {
    capture_.reset();
    playback_.reset();
  }

  [[nodiscard]] bool has_capture() const noexcept { return capture_ != nullptr; }
  // Starts playback, then capture.
  [[nodiscard]] device::LayerResult<void> start();

 private:
  std::unique_ptr<device::Stream> capture_;  // none when no microphone was asked for
  std::unique_ptr<device::Stream> playback_;
};

// Opens and starts the playback stream and, when `open_input` holds, the capture stream. The
// output device is resolved first, so its error wins when both are missing. Audio thread.
[[nodiscard]] AudioResult<AudioStreams> open_audio_streams(
    device::Host& host, const std::optional<std::string>& input_device,
    const std::optional<std::string>& output_device, const StreamLinks& links, bool open_input);

}  // namespace qm::audio
