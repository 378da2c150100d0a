#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "audio/audio_error.h"
#include "platform/audio/device_layer.h"
#include "runtime/bounded_queue.h"
#include "runtime/clock.h"

namespace qm::audio {

namespace mic_test {
// Seconds left of the recording, 5 down to 1.
struct Recording {
  std::uint8_t seconds_left;
};
// Seconds left of the playback, 5 down to 1.
struct Playing {
  std::uint8_t seconds_left;
};
// The loudest sample before and after noise suppression, gain and Opus.
struct Level {
  float raw_peak;
  float processed_peak;
};
}  // namespace mic_test

using MicTestProgress = std::variant<mic_test::Recording, mic_test::Playing, mic_test::Level>;

// Where the test gets its devices and time from.
struct MicTestEnvironment {
  platform::audio::HostFactory hosts;
  const runtime::Clock* clock = nullptr;
  // Test seams: the decoded recording once it is complete, and every sample of it again just
  // before its memory is released, which is after it has been wiped.
  std::function<void(std::span<const float>)> on_recorded;
  std::function<void(std::span<const float>)> on_released;
};

// The microphone test of the settings page: records 5 s through the path a voice room uses
// (the devices, resampling, noise suppression, `microphone_volume` in percent, Opus) and decodes
// it again, checks that sound came through before and after processing, then plays it back.
// Progress goes to `progress` without waiting; what does not fit is dropped. Whenever it ends,
// also when aborted half-way, it stops its audio engine and wipes the recording.
[[nodiscard]] boost::asio::awaitable<AudioResult<void>> test_microphone(
    std::optional<std::string> input_device, std::optional<std::string> output_device,
    std::uint16_t microphone_volume, runtime::QueueSender<MicTestProgress> progress,
    MicTestEnvironment environment);

}  // namespace qm::audio
