#include "client/src/audio/microphone_test.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <future>
#include <string>
#include <vector>

#include "platform/testing/fake_audio.h"
#include "runtime/clock.h"
#include "window_on_event_loop.h"

namespace qm::client {
namespace {

using testing::run_events_until;

using namespace std::chrono_literals;
using platform::audio::ConfigRange;
using platform::audio::Direction;
using platform::audio::SampleFormat;
using platform::audio::testing::CaptureSignal;
using platform::audio::testing::FakeAudioSystem;
using platform::audio::testing::FakeDeviceSpec;

constexpr char kFailed[] = "Не удалось завершить тест: Звуковое устройство: ";

FakeDeviceSpec device(std::string name, Direction direction, CaptureSignal signal = {}) {
  FakeDeviceSpec spec;
  spec.name = std::move(name);
  spec.direction = direction;
  spec.ranges = {ConfigRange{48000, 48000, 1, SampleFormat::f32}};
  spec.is_default = true;
  spec.signal = std::move(signal);
  return spec;
}

// The test of the settings page against fake devices and a hand-driven clock: each tick lets
// the devices run 20 ms and moves time on by as much, once the test waits for it.
class MicrophoneTestFixture : public ::testing::Test {
 protected:
  MicrophoneTestFixture() {
    system_.add_device(device("Mic", Direction::input, CaptureSignal::modulated_tone(440.0, 0.4f)));
    system_.add_device(device("Speakers", Direction::output));
    environment_.hosts = system_.host_factory();
    environment_.clock = &clock_;
    environment_.on_recorded = [this](std::span<const float> samples) {
      recorded_.set_value(std::vector<float>(samples.begin(), samples.end()));
    };
    environment_.on_released = [this](std::span<const float> samples) {
      released_.set_value(std::vector<float>(samples.begin(), samples.end()));
    };
    slot_ = install_microphone_test_callbacks(
        *window_,
        MicTestContext{runtime_.handle(),
                       WindowUpdates(loop_.dispatcher.poster(), window_->as_weak()), environment_});
    window_->settings().microphone_test_status.set({});
  }

  void start() { window_->settings().start_microphone_test.call(); }

  void tick(std::size_t buffers = 2) {
    clock_.wait_for_sleepers(1);
    system_.step(buffers);
    clock_.advance(20ms);
  }
  void ticks(int count, std::size_t buffers = 2) {
    for (int i = 0; i < count; ++i) tick(buffers);
  }
  // The test's result has reached the window.
  void wait_for_result() {
    run_events_until(
        [this] { return !window_->settings().microphone_test_running.get_untracked(); });
  }
  // The window comes to show `text` (the test waits meanwhile for its next tick).
  bool shows(const std::string& text) {
    run_events_until([&] { return status() == text; });
    return status() == text;
  }

  std::string status() { return window_->settings().microphone_test_status.get_untracked(); }

  FakeAudioSystem system_;
  runtime::ManualClock clock_;
  testing::WindowOnEventLoop loop_;
  std::shared_ptr<MainWindow>& window_ = loop_.window;
  // Before the runtime: a test still running when the fixture goes reports to them.
  std::promise<std::vector<float>> recorded_;
  std::promise<std::vector<float>> released_;
  audio::MicTestEnvironment environment_;
  runtime::Runtime runtime_ = std::move(runtime::Runtime::create().value());
  std::shared_ptr<MicTestSlot> slot_;
};

TEST_F(MicrophoneTestFixture, AToneIsRecordedCountedDownAndPlayedBack) {
  start();
  EXPECT_EQ(status(), "Открываем микрофон…");
  // Each second's text comes with its first frame; the recording's first frame is a tick away,
  // the playback's comes at once.
  for (int second = 5; second >= 1; --second) {
    ticks(second == 5 ? 1 : 50);
    EXPECT_TRUE(shows("Говорите · запись: ещё " + std::to_string(second) + " с"));
  }
  ticks(49);
  for (int second = 5; second >= 1; --second) {
    if (second != 5) ticks(50);
    EXPECT_TRUE(shows("Слушайте · ещё " + std::to_string(second) + " с"));
  }
  ticks(49);
  clock_.wait_for_sleepers(1);
  clock_.advance(100ms);  // the tail
  wait_for_result();
  EXPECT_EQ(status(), "Тест завершён. Можно изменить громкость и повторить.");

  // What the speakers played back is the tone, through suppression and Opus.
  auto played = system_.sink("Speakers");
  ASSERT_NE(played, nullptr);
  EXPECT_NEAR(played->dominant_frequency(1s, 4s), 440.0, 10.0);
  EXPECT_GT(played->rms(1s, 4s), 0.05);
  EXPECT_EQ(system_.live_streams(), 0u);
}

TEST_F(MicrophoneTestFixture, ASilentMicrophoneFailsAfterTheFullRecording) {
  system_.set_signal("Mic", CaptureSignal::silence());
  start();
  ticks(250);
  wait_for_result();
  EXPECT_EQ(status(), std::string(kFailed) +
                          "Микрофон не передал звук. Проверьте выбранное устройство, его "
                          "выключатель и разрешение Windows.");
  EXPECT_EQ(system_.live_streams(), 0u);
}

TEST_F(MicrophoneTestFixture, VolumeZeroFailsBeforeAnyDeviceOpens) {
  window_->settings().microphone_volume.set(0.2f);  // rounds to 0
  start();
  wait_for_result();
  EXPECT_EQ(status(), std::string(kFailed) +
                          "Громкость микрофона установлена на 0%. Увеличьте её перед тестом.");
  EXPECT_EQ(system_.sink("Speakers"), nullptr);
}

TEST_F(MicrophoneTestFixture, DoesNotStartInVoiceWhileConnectingOrWhileATestRuns) {
  for (auto flag : {&VoiceState::voice_connected, &VoiceState::voice_connecting}) {
    (window_->voice().*flag).set(true);
    start();
    EXPECT_FALSE(window_->settings().microphone_test_running.get_untracked());
    (window_->voice().*flag).set(false);
  }
  EXPECT_EQ(status(), "");

  start();
  ticks(3);
  const std::uint64_t generation = slot_->generation->load();
  start();  // pressed again: nothing happens
  EXPECT_EQ(slot_->generation->load(), generation);
  EXPECT_EQ(system_.live_streams(), 2u);
}

// A cancel stops the microphone at once, wipes the recording, and what the cancelled test still
// posts changes nothing.
TEST_F(MicrophoneTestFixture, ACancelWipesTheRecordingAndIgnoresLatePosts) {
  start();
  ticks(60);
  clock_.wait_for_sleepers(1);  // the 60th frame is recorded
  const std::uint64_t token = slot_->generation->load();
  window_->settings().cancel_microphone_test.call();
  EXPECT_FALSE(window_->settings().microphone_test_running.get_untracked());
  EXPECT_EQ(status(), "Тест остановлен. Запись удалена.");

  const std::vector<float> left = released_.get_future().get();
  EXPECT_EQ(left.size(), 60u * 960u);
  EXPECT_EQ(std::count(left.begin(), left.end(), 0.0f), static_cast<long>(left.size()));
  EXPECT_EQ(system_.live_streams(), 0u);

  WindowUpdates late(loop_.dispatcher.poster(), window_->as_weak());
  late.show_mic_test_progress("Говорите · запись: ещё 3 с", slot_->generation, token);
  late.show_mic_test_result(std::nullopt, slot_->generation, token);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(status(), "Тест остановлен. Запись удалена.");
  EXPECT_FALSE(window_->settings().microphone_test_running.get_untracked());
}

TEST_F(MicrophoneTestFixture, AMicrophoneAtTwiceRealTimeIsTrimmedNotLagged) {
  // One second of silence, then the tone: at twice real time it starts after half a second of
  // test time, and a test that kept up hears it there.
  std::vector<float> input(3 * 48000, 0.0f);
  for (std::size_t i = 48000; i < input.size(); ++i) {
    input[i] = 0.4f * static_cast<float>(std::sin(2.0 * 3.14159265 * 440.0 * i / 48000.0));
  }
  system_.set_signal("Mic", CaptureSignal::recording(std::move(input), 48000));
  start();
  ticks(250, 4);
  const std::vector<float> recording = recorded_.get_future().get();
  window_->settings().cancel_microphone_test.call();

  std::size_t onset = 0;
  while (onset < recording.size() && std::abs(recording[onset]) < 0.05f) ++onset;
  // Half a second is 24000 samples; suppression and Opus add about 17 ms. A test that lagged
  // behind the microphone would hear it some 40 ms later still.
  EXPECT_GE(onset, 24'000u);
  EXPECT_LE(onset, 25'500u);
}

TEST_F(MicrophoneTestFixture, AnUnpluggedMicrophoneEndsTheTest) {
  start();
  ticks(10);
  clock_.wait_for_sleepers(1);  // between two frames
  system_.unplug("Mic");
  clock_.advance(20ms);
  wait_for_result();
  EXPECT_EQ(status(), std::string(kFailed) + "Микрофон отключён во время теста");
}

TEST_F(MicrophoneTestFixture, LeavingTheSettingsOrShuttingDownEndsARunningTest) {
  window_->dialogs().active_dialog.set(Dialog::settings);
  loop_.steps.run_pending();
  start();
  ticks(5);
  window_->dialogs().active_dialog.set(Dialog::none);
  loop_.steps.run_pending();
  EXPECT_EQ(status(), "Тест остановлен. Запись удалена.");
  (void)released_.get_future().get();

  std::promise<std::vector<float>>().swap(released_);
  start();
  ticks(5);
  stop_microphone_test(*slot_);
  const std::vector<float> left = released_.get_future().get();
  EXPECT_EQ(std::count(left.begin(), left.end(), 0.0f), static_cast<long>(left.size()));
  EXPECT_EQ(system_.live_streams(), 0u);
}

}  // namespace
}  // namespace qm::client
