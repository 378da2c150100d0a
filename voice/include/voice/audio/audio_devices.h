#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/device_layer.h"
#include "voice/audio/audio_control.h"
#include "voice/audio/sample_queue.h"
#include "voice/voice_error.h"

namespace qm::voice {

namespace device = platform::audio;

// The stream configuration chosen for a device.
struct StreamChoice {
  std::uint32_t rate = 0;      // Hz
  std::uint16_t channels = 0;  // 1 to 8
  device::SampleFormat format = device::SampleFormat::f32;

  friend bool operator==(const StreamChoice&, const StreamChoice&) = default;
};

// The devices' names, each list in the device layer's order.
struct AudioDeviceNames {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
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

// Connects, lists both directions and disconnects. Blocking: for the runtime's blocking pool.
[[nodiscard]] VoiceResult<AudioDeviceNames> list_audio_devices(const device::HostFactory& hosts);

// The device of that direction with exactly this name (the first one, when names repeat), or
// the system default when no name is given.
[[nodiscard]] VoiceResult<std::shared_ptr<device::Device>> find_audio_device(
    device::Host& host, const std::optional<std::string>& name, device::Direction direction);

// The supported configuration closest to 48 kHz, then with the fewest channels, then f32.
[[nodiscard]] VoiceResult<StreamChoice> choose_stream_config(const device::Device& device,
                                                             device::Direction direction);

// Opens and starts the playback stream and, when `open_input` holds, the capture stream. The
// output device is resolved first, so its error wins when both are missing. Audio thread.
[[nodiscard]] VoiceResult<AudioStreams> open_audio_streams(
    device::Host& host, const std::optional<std::string>& input_device,
    const std::optional<std::string>& output_device, std::shared_ptr<SampleQueue> capture_queue,
    std::shared_ptr<SampleQueue> playback_queue, std::shared_ptr<AudioControl> control,
    bool open_input);

}  // namespace qm::voice
