/*
 * Tests AudioEngine against a fake audio system. The fixture registers two default devices: a 44.1
 * kHz stereo i16 microphone playing a modulated tone, and 48 kHz stereo f32 speakers. Each start
 * runs as a coroutine on a runtime while the test thread blocks on a promise for the result. The
 * tests cover moving samples both ways, stopping by call, by destruction and by a stop sender,
 * failed starts, an input left closed, and an unplugged device. The audio thread is counted by its
 * name under /proc/self/task.
 */
#include "audio/audio_thread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/testing/fake_audio.h"
#include "runtime/runtime.h"

namespace qm::audio {
namespace {

using platform::audio::ConfigRange;
using platform::audio::Direction;
using platform::audio::SampleFormat;
using platform::audio::testing::CaptureSignal;
using platform::audio::testing::FakeAudioSystem;
using platform::audio::testing::FakeDeviceSpec;

// Threads of this process named like the audio thread.
int audio_threads() {
  int count = 0;
  // Each task directory's comm file holds that thread's name.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "quillmoor-audio") ++count;
  }
  return count;
}

FakeDeviceSpec device(std::string name, Direction direction, ConfigRange range) {
  FakeDeviceSpec spec;
  spec.name = std::move(name);
  spec.direction = direction;
  spec.ranges = {range};
  spec.is_default = true;
  return spec;
}

class AudioEngineTest : public ::testing::Test {
 protected:
  AudioEngineTest() {
    auto mic = device("Mic", Direction::input, {44100, 44100, 2, SampleFormat::i16});
    mic.signal = CaptureSignal::modulated_tone(440.0, 0.5f);
    system_.add_device(mic);
    system_.add_device(device("Speakers", Direction::output, {48000, 48000, 2, SampleFormat::f32}));
  }

  // Starts an engine on the runtime and blocks this thread until the start has finished.
  AudioResult<AudioEngine> start(std::optional<std::string> input,
                                 std::optional<std::string> output, bool open_input = true) {
    std::promise<AudioResult<AudioEngine>> done;
    auto result = done.get_future();
    runtime_.spawn(start_into(system_.host_factory(), std::move(input), std::move(output),
                              open_input, std::move(done)));
    return result.get();
  }

  static boost::asio::awaitable<void> start_into(platform::audio::HostFactory hosts,
                                                 std::optional<std::string> input,
                                                 std::optional<std::string> output, bool open_input,
                                                 std::promise<AudioResult<AudioEngine>> done) {
    auto started = AudioEngine::start(std::move(hosts), std::move(input), std::move(output), false,
                                      false, open_input);
    // The engine comes back to the waiting test thread through the promise.
    done.set_value(co_await std::move(started));
  }

  FakeAudioSystem system_;
  runtime::Runtime runtime_ = std::move(runtime::Runtime::create().value());
};

TEST_F(AudioEngineTest, RunsTheStreamsOnANamedThreadUntilStoppedAndStopsOnlyOnce) {
  auto engine = start("Mic", "Speakers");
  ASSERT_TRUE(engine) << engine.error().text();
  EXPECT_EQ(audio_threads(), 1);
  EXPECT_EQ(system_.live_streams(), 2u);

  // Samples flow both ways through the queues.
  for (int i = 0; i < 960; ++i) ASSERT_TRUE(engine->playback_queue()->push(0.5f));
  system_.step(10);
  EXPECT_GT(engine->capture_queue()->length(), 4000u);
  // The speakers' output between 5 and 15 ms should carry the constant 0.5 pushed above.
  EXPECT_NEAR(
      system_.sink("Speakers")->rms(std::chrono::milliseconds(5), std::chrono::milliseconds(15)),
      0.5, 0.01);

  // The control is kept so its flags can be read after stop.
  auto control = engine->control();
  engine->stop();
  EXPECT_TRUE(control->muted());
  EXPECT_TRUE(control->sound_off());
  EXPECT_EQ(system_.live_streams(), 0u);
  EXPECT_EQ(audio_threads(), 0);
  // A second stop must be harmless.
  engine->stop();
}

TEST_F(AudioEngineTest, DroppingTheEngineStopsIt) {
  auto started = start(std::nullopt, std::nullopt);
  ASSERT_TRUE(started);
  auto control = started->control();
  // Moving the engine into an optional lets reset() run its destructor at a known point.
  std::optional<AudioEngine> engine(std::move(*started));
  engine.reset();
  EXPECT_TRUE(control->muted());
  EXPECT_TRUE(control->sound_off());
  EXPECT_EQ(system_.live_streams(), 0u);
  EXPECT_EQ(audio_threads(), 0);
}

TEST_F(AudioEngineTest, AStopFromATaskEndsTheThreadAndALaterStopReturnsAtOnce) {
  auto engine = start("Mic", "Speakers");
  ASSERT_TRUE(engine);
  // The stop comes from another thread through a cloned sender.
  std::thread task([sender = engine->clone_stop_sender()]() mutable { (void)sender.send(); });
  task.join();
  // The thread releases the streams and ends on its own.
  while (system_.live_streams() != 0 || audio_threads() != 0) std::this_thread::yield();
  engine->stop();
  EXPECT_TRUE(engine->control()->muted());
}

TEST_F(AudioEngineTest, AFailedStartReturnsTheDeviceErrorAndLeavesNoThread) {
  struct Case {
    std::optional<std::string> input, output;
    bool open_input;
    AudioError error;
  };
  for (const Case& c : {
           // One case names a missing output device and the other a missing input; each must fail
           // with that device's message.
           Case{"Mic", "Headset", true,
                AudioError::audio_device("Устройство «Headset» больше недоступно")},
           Case{"Headset mic", "Speakers", true,
                AudioError::audio_device("Устройство «Headset mic» больше недоступно")},
       }) {
    auto engine = start(c.input, c.output, c.open_input);
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error(), c.error);
    EXPECT_EQ(audio_threads(), 0);
    EXPECT_EQ(system_.live_streams(), 0u);
  }
}

TEST_F(AudioEngineTest, WithoutInputAMissingMicrophoneIsNoErrorAndCaptureStaysEmpty) {
  // With input closed, an unknown microphone name is ignored and only the output stream opens.
  auto engine = start("Gone mic", "Speakers", false);
  ASSERT_TRUE(engine);
  EXPECT_EQ(system_.live_streams(), 1u);
  system_.step(3);
  EXPECT_EQ(engine->capture_queue()->length(), 0u);
}

TEST_F(AudioEngineTest, AnUnplugSetsDeviceFailedAndTheEngineKeepsRunning) {
  auto engine = start("Mic", "Speakers");
  ASSERT_TRUE(engine);
  // After the unplug the thread keeps running until an explicit stop.
  system_.unplug("Mic");
  EXPECT_TRUE(engine->control()->device_failed());
  EXPECT_EQ(audio_threads(), 1);
  engine->stop();
  EXPECT_EQ(system_.live_streams(), 0u);
}

}  // namespace
}  // namespace qm::audio
