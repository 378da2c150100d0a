/*
 * Tests open_audio_streams over the fake system. The tests cover which streams open depending on
 * open_input, which error is reported when both devices are missing, and that a failure leaves no
 * live streams. OpenFixture creates the host inside open, after the test has added its devices. It
 * links a capture queue and a playback queue of 4800 samples each, plus a shared control.
 */
#include "audio/device_streams.h"

#include <gtest/gtest.h>

#include "fake_devices.h"

namespace qm::audio {
namespace {

using platform::audio::testing::FakeAudioSystem;
using test_devices::host_of;
using test_devices::input;
using test_devices::output;

struct OpenFixture {
  AudioResult<AudioStreams> open(std::optional<std::string> in, std::optional<std::string> out,
                                 bool open_input) {
    host = host_of(system);
    return open_audio_streams(
        *host, in, out,
        StreamLinks{.capture_queue = capture, .playback_queue = playback, .control = control},
        open_input);
  }

  FakeAudioSystem system;
  std::unique_ptr<device::Host> host;
  std::shared_ptr<SampleQueue> capture = std::make_shared<SampleQueue>(4800);
  std::shared_ptr<SampleQueue> playback = std::make_shared<SampleQueue>(4800);
  std::shared_ptr<AudioControl> control = std::make_shared<AudioControl>(false, false);
};

// No microphone exists at all, yet opening succeeds with one live stream and no capture, because
// input was not requested.
TEST(OpenAudioStreams, WithoutInputOnlyPlaybackOpensAndAMissingMicrophoneIsFine) {
  OpenFixture f;
  auto speakers = output("Speakers");
  speakers.is_default = true;
  f.system.add_device(speakers);
  auto streams = f.open(std::nullopt, std::nullopt, false);
  ASSERT_TRUE(streams);
  EXPECT_FALSE(streams->has_capture());
  EXPECT_EQ(f.system.live_streams(), 1u);
}

// Neither device exists, and only the speakers' error is returned.
TEST(OpenAudioStreams, TheOutputErrorWinsWhenBothDevicesAreMissing) {
  OpenFixture f;
  auto streams = f.open("Gone mic", "Gone speakers", true);
  ASSERT_FALSE(streams);
  EXPECT_EQ(streams.error(),
            AudioError::audio_device("Устройство «Gone speakers» больше недоступно"));
}

// Only the output's start fails, yet no stream stays live, so the input stream built alongside it
// is released too.
TEST(OpenAudioStreams, AFailedStartReleasesEveryStreamBuilt) {
  OpenFixture f;
  auto speakers = output("Speakers");
  speakers.start_fails = true;
  f.system.add_device(speakers);
  f.system.add_device(input("Mic"));
  auto streams = f.open("Mic", "Speakers", true);
  ASSERT_FALSE(streams);
  EXPECT_EQ(streams.error(), AudioError::audio_device("Fake: stream start failed"));
  EXPECT_EQ(f.system.live_streams(), 0u);
}

}  // namespace
}  // namespace qm::audio
