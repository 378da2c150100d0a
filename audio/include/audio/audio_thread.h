#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "audio/audio_control.h"
#include "audio/audio_error.h"
#include "audio/device_streams.h"
#include "audio/sample_queue.h"
#include "audio/stop_channel.h"
#include "platform/audio/device_layer.h"

namespace qm::audio {

// A running audio pipeline: the audio thread "quillmoor-audio", which opens the device streams
// and holds them until told to stop, and the two queues and the control block through which
// everyone else meets the device callbacks. Owned by one voice room or one microphone test;
// the queues and the control block are shared with whoever needs them and stay valid after the
// engine stops.
class AudioEngine {
 public:
  // Starts the audio thread and waits, without blocking the runtime's thread, until it has
  // opened the playback stream and, with `open_input`, the capture stream. A device name of none
  // means the system default. `hosts` opens the device layer on the audio thread. A failure
  // leaves no thread behind and returns the device error unchanged.
  [[nodiscard]] static boost::asio::awaitable<AudioResult<AudioEngine>> start(
      platform::audio::HostFactory hosts, std::optional<std::string> input_device,
      std::optional<std::string> output_device, bool muted, bool sound_off, bool open_input);

  AudioEngine(AudioEngine&&) noexcept = default;
  AudioEngine& operator=(AudioEngine&&) = delete;
  // Stops the engine first.
  ~AudioEngine();

  // Silences the device callbacks, tells the audio thread to stop and waits for it. Blocks
  // until the thread has released the streams; later calls do nothing.
  void stop();

  // A further sender for a task that may end the audio thread itself. Only on a running engine.
  [[nodiscard]] AudioStopSender clone_stop_sender() const;

  // Captured samples, 48 kHz mono.
  [[nodiscard]] const std::shared_ptr<SampleQueue>& capture_queue() const noexcept {
    return links_.capture_queue;
  }
  // Samples to play, 48 kHz mono.
  [[nodiscard]] const std::shared_ptr<SampleQueue>& playback_queue() const noexcept {
    return links_.playback_queue;
  }
  [[nodiscard]] const std::shared_ptr<AudioControl>& control() const noexcept {
    return links_.control;
  }
  [[nodiscard]] const std::shared_ptr<AudioStats>& stats() const noexcept { return links_.stats; }
  // Notified when the capture queue holds a whole frame.
  [[nodiscard]] const std::shared_ptr<CaptureWake>& capture_wake() const noexcept {
    return links_.capture_wake;
  }
  // How much the playback callbacks take at a time.
  [[nodiscard]] const std::shared_ptr<PlaybackDemand>& playback_demand() const noexcept {
    return links_.playback_demand;
  }

 private:
  AudioEngine(AudioStopSender stop_sender, StreamLinks links, std::jthread thread);

  std::optional<AudioStopSender> stop_sender_;  // until stop() takes it
  StreamLinks links_;
  std::optional<std::jthread> thread_;  // until stop() has waited for it
};

}  // namespace qm::audio
