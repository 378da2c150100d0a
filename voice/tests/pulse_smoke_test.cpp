// The PulseAudio backend against a private daemon with two null sinks: a speaker, and a
// microphone fed by a second stream. Skipped where pulseaudio is not installed, except in CI.

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <numbers>
#include <thread>

#include "platform/audio/pulse_host.h"
#include "platform/testing/child_process.h"
#include "platform/testing/fake_audio.h"
#include "platform/testing/temp_folder.h"
#include "runtime/runtime.h"
#include "voice/audio/audio_devices.h"
#include "voice/audio/audio_engine.h"

namespace qm::voice {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::audio::connect_pulse_host;
using platform::audio::Direction;
using platform::testing::ChildProcess;
using platform::testing::environment_with;
using platform::testing::find_program;
using platform::testing::TempFolder;
using platform::testing::write_text;

// The checks accept a dominant frequency within 10 Hz of this tone.
constexpr double kToneHz = 1000.0;
// At this rate kRate / 2 samples is half a second of mono audio and kRate * 2 is two seconds.
constexpr std::uint32_t kRate = 48000;
// Only for the daemon and the recorder to come up or for sound to arrive, never for logic.
constexpr auto kPatience = 20s;

// pulseaudio on its own socket in a private folder, stopped by its process id.
class PrivatePulseDaemon {
 public:
  // HOME and XDG_RUNTIME_DIR both point at the temp folder, so the daemon keeps its files there
  // rather than in the user's session; its output goes to daemon.log.
  PrivatePulseDaemon(const fs::path& program, const TempFolder& folder)
      : folder_(folder),
        process_(program, arguments(folder), folder / "daemon.log",
                 {.environment = environment_with({"HOME=" + folder.path().string(),
                                                   "XDG_RUNTIME_DIR=" + folder.path().string()},
                                                  {"HOME", "XDG_RUNTIME_DIR"})}) {}

  [[nodiscard]] bool started() const { return process_.started(); }
  [[nodiscard]] std::string log() const {
    return platform::testing::read_text(folder_ / "daemon.log");
  }

 private:
  // Writes a start script that opens a unix socket at folder/native with anonymous access and adds
  // a speaker null sink. It adds a second null sink whose monitor is remapped into the microphone
  // source and makes these the defaults, so sound played into qm_micsink comes out of qm_mic.
  static std::vector<std::string> arguments(const TempFolder& folder) {
    const fs::path script = folder / "daemon.pa";
    write_text(script,
               "load-module module-native-protocol-unix socket=" + (folder / "native").string() +
                   " auth-anonymous=1\n"
                   "load-module module-null-sink sink_name=qm_speaker "
                   "sink_properties=device.description=QmSpeaker\n"
                   "load-module module-null-sink sink_name=qm_micsink "
                   "sink_properties=device.description=QmMicSink\n"
                   "load-module module-remap-source source_name=qm_mic "
                   "master=qm_micsink.monitor source_properties=device.description=QmMic\n"
                   "set-default-sink qm_speaker\n"
                   "set-default-source qm_mic\n");
    // -n skips the default configuration so only the script runs. The daemon stays in the
    // foreground, never exits when idle, writes no pid file and uses no shared memory.
    return {"-n",
            "-F",
            script.string(),
            "--daemonize=no",
            "--exit-idle-time=-1",
            "--use-pid-file=no",
            "--disable-shm=yes"};
  }

  // A reference: the fixture declares folder_ before daemon_, so the folder outlives the daemon.
  const TempFolder& folder_;
  ChildProcess process_;
};

class PulseSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto program = find_program("pulseaudio");
    if (!program || !find_program("parec")) {
      if (std::getenv("CI")) FAIL() << "pulseaudio and parec are required in CI";
      GTEST_SKIP() << "pulseaudio is not installed";
    }
    daemon_.emplace(*program, folder_);
    ASSERT_TRUE(daemon_->started());
    ::setenv("PULSE_SERVER", ("unix:" + (folder_ / "native").string()).c_str(), 1);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Polls every 50 ms until a connection succeeds, failing with the daemon log once kPatience
    // has passed.
    while (!connect_pulse_host()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << daemon_->log();
      std::this_thread::sleep_for(50ms);
    }
  }

  void TearDown() override { ::unsetenv("PULSE_SERVER"); }

  // start_audio_engine is a coroutine, so it runs on the runtime and hands its result back through
  // a promise for the test thread to wait on.
  VoiceResult<AudioEngine> start_engine(std::optional<std::string> output) {
    std::promise<VoiceResult<AudioEngine>> done;
    auto result = done.get_future();
    runtime_.spawn(start_into(std::move(output), std::move(done)));
    return result.get();
  }

  static boost::asio::awaitable<void> start_into(std::optional<std::string> output,
                                                 std::promise<VoiceResult<AudioEngine>> done) {
    auto started =
        start_audio_engine(connect_pulse_host, std::nullopt, std::move(output), false, false, true);
    done.set_value(co_await std::move(started));
  }

  TempFolder folder_;
  std::optional<PrivatePulseDaemon> daemon_;
  runtime::Runtime runtime_ = std::move(runtime::Runtime::create().value());
};

// Waits until `queue` has delivered a stretch of loud samples, then returns the next `count`.
std::vector<float> collect_sound(SampleQueue& queue, std::size_t count) {
  std::vector<float> samples;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  bool heard = false;
  // Returns early with fewer than count samples when kPatience passes, which the caller's size
  // check catches.
  while (samples.size() < count && std::chrono::steady_clock::now() < deadline) {
    auto sample = queue.pop();
    if (!sample) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    // The 0.1 threshold sits well under the tone's 0.5 amplitude. Once it is crossed, every later
    // sample is kept, even near a zero crossing.
    heard = heard || std::abs(*sample) > 0.1f;
    if (heard) samples.push_back(*sample);
  }
  return samples;
}

// One period of the tone is 48 frames at 48000 Hz, so frame 12 gives 0.5 * sin(pi / 2) = 0.5.
float tone_at(std::uint64_t frame, double rate) {
  return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * kToneHz * frame / rate));
}

TEST_F(PulseSmoke, ListsTheDevicesWithoutMonitorsAndRefusesAnUnknownName) {
  auto names = list_audio_devices(connect_pulse_host);
  ASSERT_TRUE(names) << describe_voice_error(names.error());
  EXPECT_EQ(names->inputs, std::vector<std::string>{"QmMic"});
  // Only the two sinks are outputs, and their monitors are left out of the inputs, which leaves
  // only the remapped microphone.
  EXPECT_EQ(names->outputs, (std::vector<std::string>{"QmSpeaker", "QmMicSink"}));

  auto engine = start_engine("QmNowhere");
  ASSERT_FALSE(engine);
  // An output name that is not listed fails the engine start with an AudioDevice error.
  EXPECT_EQ(engine.error(), VoiceError::audio_device("Устройство «QmNowhere» больше недоступно"));
}

TEST_F(PulseSmoke, CapturesWhatTheMicrophonePlaysAndPlaysThePlaybackQueue) {
  auto engine = start_engine(std::nullopt);
  ASSERT_TRUE(engine) << describe_voice_error(engine.error());

  // A second stream plays the tone into the sink behind the microphone.
  auto host = connect_pulse_host();
  ASSERT_TRUE(host);
  auto mic_sink = find_audio_device(**host, "QmMicSink", Direction::output);
  ASSERT_TRUE(mic_sink);
  std::uint64_t played = 0;
  auto feeder = (*mic_sink)->build_output_stream(
      {1, kRate, platform::audio::SampleFormat::f32},
      [&played](platform::audio::OutputSamples samples) {
        // played carries over between callbacks, so consecutive buffers continue the tone without
        // a phase jump.
        for (float& sample : std::get<std::span<float>>(samples)) sample = tone_at(played++, kRate);
      },
      [](const platform::audio::LayerError&) {});
  ASSERT_TRUE(feeder);
  ASSERT_TRUE((*feeder)->start());

  const auto captured = collect_sound(*engine->capture_queue(), kRate / 2);
  ASSERT_EQ(captured.size(), kRate / 2);
  EXPECT_NEAR(platform::audio::testing::dominant_frequency(captured, kRate), kToneHz, 10.0);
  // A 0.5 sine has an RMS of about 0.35, so 0.2 leaves room for level changes while ruling out
  // silence.
  EXPECT_GT(platform::audio::testing::rms(captured), 0.2);
  feeder->reset();

  // The speaker's monitor records what the playback queue holds.
  const std::string record =
      "parec -d qm_speaker.monitor --raw --format=float32le --channels=1 "
      "--rate=48000 --latency-msec=20 2>/dev/null";
  FILE* recorder = ::popen(record.c_str(), "r");
  ASSERT_NE(recorder, nullptr);
  std::atomic<bool> recording{true};
  // The producer needs its own thread because fread below blocks the test thread until two seconds
  // have been recorded.
  std::thread producer([&] {
    std::uint64_t frame = 0;
    while (recording.load()) {
      // Paced by the queue: top it up to 50 ms whenever the device has taken some.
      while (engine->playback_queue()->length() < 2400) {
        (void)engine->playback_queue()->push(tone_at(frame++, kRate));
      }
      std::this_thread::sleep_for(5ms);
    }
  });
  std::vector<float> heard(kRate * 2);
  // Blocks until parec has written 96000 floats; a short read means the recorder ended early.
  const std::size_t read = ::fread(heard.data(), sizeof(float), heard.size(), recorder);
  // The producer is stopped and joined before the engine goes out of scope, since it uses the
  // engine's queue by reference.
  recording.store(false);
  producer.join();
  ::pclose(recorder);
  ASSERT_EQ(read, heard.size());
  // The second half, well after the recorder and the tone have both started.
  const std::span<const float> steady(heard.data() + kRate, kRate);
  EXPECT_NEAR(platform::audio::testing::dominant_frequency(steady, kRate), kToneHz, 10.0);
  EXPECT_GT(platform::audio::testing::rms(steady), 0.2);
}

}  // namespace
}  // namespace qm::voice
