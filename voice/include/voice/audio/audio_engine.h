#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio/device_layer.h"
#include "voice/audio/audio_control.h"
#include "voice/audio/sample_queue.h"
#include "voice/audio/stop_channel.h"
#include "voice/voice_error.h"

namespace qm::voice {

// A running audio pipeline: the audio thread "quillmoor-audio", which opens the device streams
// and holds them until told to stop, and the two queues and the control block through which
// everyone else meets the device callbacks. Owned by one voice room or one microphone test;
// the queues and the control block are shared with whoever needs them and stay valid after the
// engine stops.
class AudioEngine {
 public:
  AudioEngine(AudioEngine&&) noexcept = default;
  AudioEngine& operator=(AudioEngine&&) = delete;
  // Stops the engine first, like stop_audio_engine.
  ~AudioEngine();

  // Captured samples, 48 kHz mono.
  [[nodiscard]] const std::shared_ptr<SampleQueue>& capture_queue() const noexcept {
    return capture_queue_;
  }
  // Samples to play, 48 kHz mono.
  [[nodiscard]] const std::shared_ptr<SampleQueue>& playback_queue() const noexcept {
    return playback_queue_;
  }
  [[nodiscard]] const std::shared_ptr<AudioControl>& control() const noexcept { return control_; }

 private:
  friend boost::asio::awaitable<VoiceResult<AudioEngine>> start_audio_engine(
      platform::audio::HostFactory, std::optional<std::string>, std::optional<std::string>, bool,
      bool, bool);
  friend void stop_audio_engine(AudioEngine& engine);
  friend AudioStopSender clone_audio_stop_sender(const AudioEngine& engine);

  AudioEngine(AudioStopSender stop_sender, std::shared_ptr<SampleQueue> capture_queue,
              std::shared_ptr<SampleQueue> playback_queue, std::shared_ptr<AudioControl> control,
              std::jthread thread);

  std::optional<AudioStopSender> stop_sender_;  // until stop_audio_engine takes it
  std::shared_ptr<SampleQueue> capture_queue_;
  std::shared_ptr<SampleQueue> playback_queue_;
  std::shared_ptr<AudioControl> control_;
  std::optional<std::jthread> thread_;  // until stop_audio_engine has waited for it
};

// Starts the audio thread and waits, without blocking the runtime's thread, until it has opened
// the playback stream and, with `open_input`, the capture stream. A device name of none means
// the system default. `hosts` opens the device layer on the audio thread. A failure leaves no
// thread behind and returns the device error unchanged.
[[nodiscard]] boost::asio::awaitable<VoiceResult<AudioEngine>> start_audio_engine(
    platform::audio::HostFactory hosts, std::optional<std::string> input_device,
    std::optional<std::string> output_device, bool muted, bool sound_off, bool open_input);

// Silences the device callbacks, tells the audio thread to stop and waits for it. Blocks until
// the thread has released the streams; later calls do nothing.
void stop_audio_engine(AudioEngine& engine);

// A further sender for a task that may end the audio thread itself. Only on a running engine.
[[nodiscard]] AudioStopSender clone_audio_stop_sender(const AudioEngine& engine);

}  // namespace qm::voice
