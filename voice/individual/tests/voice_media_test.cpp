#include "voice/individual/voice_media.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "room_test_support.h"
#include "runtime/runtime.h"
#include "voice/webrtc/testing/fake_peer_connection.h"

namespace qm::voice {
namespace {

using namespace std::chrono_literals;
using testing::failed_text;
using testing::next_event;
using webrtc::ConnectionState;
using webrtc::testing::FakePeerConnection;

// One media task on a manual clock, with the queues and the connection the join would give it.
class VoiceMediaTest : public ::testing::Test {
 public:
  // Ways for the media to end.
  void disconnect_then_fail() {
    publisher_->set_state(ConnectionState::disconnected);
    publisher_->set_state(ConnectionState::failed);
  }
  void drop_state_watch() { publisher_->drop_state_watch(); }
  void end_packets() { packet_sender_.reset(); }
  void fail_device() {
    control_->set_device_failed();
    clock_.advance(kMediaTick);
  }

 protected:
  ~VoiceMediaTest() override {
    if (task_) task_->abort();
  }

  void start() {
    auto track = publisher_->add_local_audio_track();
    ASSERT_TRUE(track);
    auto encoder = audio::FrameEncoder::create();
    ASSERT_TRUE(encoder);
    auto packets = runtime::make_bounded_queue<RemotePacket>(kRemotePacketQueue);
    packet_sender_.emplace(std::move(packets.sender));
    task_.emplace(runtime_.spawn(run_voice_media(VoiceMediaInputs{
        stop_.sender, std::move(*encoder), volumes_.receiver, std::move(packets.receiver),
        publisher_->connection_state(), control_, participants_.receiver, capture_, playback_,
        events_.sender, *track, publisher_, &clock_, stats_})));
    // The first tick comes at once; the task then waits for the next one.
    clock_.wait_for_sleepers(1);
  }

  // Moves time on by whole ticks and lets the task handle each.
  void tick(std::size_t ticks = 1) {
    for (std::size_t i = 0; i < ticks; ++i) {
      clock_.advance(kMediaTick);
      clock_.wait_for_sleepers(1);
    }
  }

  void capture(std::size_t samples, float value = 0.25f) {
    for (std::size_t i = 0; i < samples; ++i) ASSERT_TRUE(capture_->push(value));
  }

  std::vector<VoiceEvent> queued_events() {
    std::vector<VoiceEvent> events;
    while (auto event = events_.receiver.try_receive()) events.push_back(std::move(*event));
    return events;
  }

  std::size_t levels() {
    std::size_t count = 0;
    for (const auto& event : queued_events()) count += std::holds_alternative<event::Level>(event);
    return count;
  }

  // Waits for the task's end and its Failed event.
  std::string failure() {
    auto text = failed_text(next_event(runtime_, events_.receiver));
    EXPECT_TRUE(task_->wait_for(20s));
    return text;
  }

  runtime::ManualClock clock_;
  std::shared_ptr<FakePeerConnection> publisher_ = std::make_shared<FakePeerConnection>();
  std::shared_ptr<audio::SampleQueue> capture_ =
      std::make_shared<audio::SampleQueue>(audio::SampleQueue::kEngineCapacity);
  std::shared_ptr<audio::SampleQueue> playback_ =
      std::make_shared<audio::SampleQueue>(audio::SampleQueue::kEngineCapacity);
  std::shared_ptr<audio::AudioControl> control_ =
      std::make_shared<audio::AudioControl>(false, false);
  std::shared_ptr<audio::AudioStats> stats_ = std::make_shared<audio::AudioStats>();
  audio::AudioStopChannel stop_ = audio::make_audio_stop_channel();
  runtime::Watch<audio::VolumeMap> volumes_ = runtime::make_watch(audio::VolumeMap{});
  runtime::Watch<audio::ParticipantMap> participants_ =
      runtime::make_watch(audio::ParticipantMap{});
  runtime::BoundedQueue<VoiceEvent> events_ =
      runtime::make_bounded_queue<VoiceEvent>(kVoiceEventQueue);
  std::optional<runtime::QueueSender<RemotePacket>> packet_sender_;
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
  std::optional<runtime::JoinHandle<void>> task_;
};

TEST_F(VoiceMediaTest, TicksSendWhatWasCapturedAndAlwaysMix) {
  capture(500);
  start();
  // Too few samples: nothing sent and no level, but a mixed frame all the same.
  EXPECT_TRUE(publisher_->written_samples().empty());
  EXPECT_EQ(levels(), 0U);
  EXPECT_EQ(playback_->length(), audio::kVoiceFrame);

  // A full capture queue: the backlog is cut to 40 ms, one frame goes, one stays.
  capture(audio::SampleQueue::kEngineCapacity - 500);
  tick();
  auto written = publisher_->written_samples();
  ASSERT_EQ(written.size(), 1U);
  EXPECT_EQ(written[0].tick, 1U) << "the sample sits on the 20 ms grid";
  EXPECT_FALSE(written[0].packet.empty());
  EXPECT_EQ(capture_->length(), audio::kVoiceFrame);
  EXPECT_EQ(playback_->length(), 2 * audio::kVoiceFrame);

  // The level goes out on every tenth tick only.
  tick(8);
  EXPECT_EQ(levels(), 0U);
  EXPECT_EQ(publisher_->written_samples().size(), 2U) << "the frame left over went next";
  capture(audio::kVoiceFrame);
  tick();
  EXPECT_EQ(levels(), 1U);
  EXPECT_EQ(publisher_->written_samples().size(), 3U);
}

TEST_F(VoiceMediaTest, MutedDrainsCaptureAndUnmutingSendsOnlyFreshSamples) {
  control_->set_muted(true);
  capture(3000);
  start();
  EXPECT_EQ(capture_->length(), 0U);
  ASSERT_EQ(levels(), 1U) << "a level of 0.0 on the first tick";
  capture(2000);
  tick(10);
  EXPECT_EQ(capture_->length(), 0U);
  auto events = queued_events();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(std::get<event::Level>(events[0]).value, 0.0f);
  EXPECT_TRUE(publisher_->written_samples().empty());

  capture(2000);
  tick();  // still muted: these are discarded
  control_->set_muted(false);
  capture(audio::kVoiceFrame);
  tick();
  EXPECT_EQ(publisher_->written_samples().size(), 1U);
  EXPECT_EQ(capture_->length(), 0U) << "only the fresh frame was there to send";
}

TEST_F(VoiceMediaTest, ReconnectingIsReportedOnceAndEndsAfterMoreThanEightSeconds) {
  start();
  publisher_->set_state(ConnectionState::disconnected);
  auto event = next_event(runtime_, events_.receiver);
  ASSERT_TRUE(event);
  EXPECT_TRUE(std::get<event::Reconnecting>(*event).reconnecting);
  publisher_->set_state(ConnectionState::disconnected);
  publisher_->set_state(ConnectionState::connected);
  event = next_event(runtime_, events_.receiver);
  ASSERT_TRUE(event);
  EXPECT_FALSE(std::get<event::Reconnecting>(*event).reconnecting) << "one true, then false";

  // A fresh period: exactly 8 s is still allowed, one tick more is not.
  publisher_->set_state(ConnectionState::disconnected);
  ASSERT_TRUE(next_event(runtime_, events_.receiver));
  control_->set_sound_off(true);  // keeps levels out of the queue
  clock_.advance(kReconnectLimit);
  clock_.wait_for_sleepers(1);
  EXPECT_FALSE(task_->is_finished());
  clock_.advance(kMediaTick);
  EXPECT_EQ(failure(), "Не удалось восстановить голос");
}

struct EndCase {
  const char* name;
  void (VoiceMediaTest::*cause)();
  const char* text;
  VoiceError::Kind kind = VoiceError::Kind::server;
};

void PrintTo(const EndCase& end, std::ostream* out) { *out << end.name; }

class VoiceMediaEnd : public VoiceMediaTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(VoiceMediaEnd, SilencesStopsReportsAndClosesThePublisher) {
  start();
  (this->*GetParam().cause)();
  auto event = next_event(runtime_, events_.receiver);
  // A disconnection seen on the way is reported first.
  if (event && std::holds_alternative<event::Reconnecting>(*event)) {
    event = next_event(runtime_, events_.receiver);
  }
  ASSERT_TRUE(event && std::holds_alternative<event::Failed>(*event));
  EXPECT_EQ(std::get<event::Failed>(*event).error.kind(), GetParam().kind);
  EXPECT_EQ(std::get<event::Failed>(*event).error.text(), GetParam().text);
  ASSERT_TRUE(task_->wait_for(20s));
  EXPECT_TRUE(control_->muted());
  EXPECT_TRUE(control_->sound_off());
  EXPECT_EQ(publisher_->close_count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, VoiceMediaEnd,
    ::testing::Values(
        EndCase{"DisconnectedThenFailed", &VoiceMediaTest::disconnect_then_fail, "Голос прерван"},
        EndCase{"StateWatchClosed", &VoiceMediaTest::drop_state_watch, "Голос закрыт"},
        EndCase{"PacketQueueEnded", &VoiceMediaTest::end_packets, "Приём звука закрыт"},
        EndCase{"DeviceFailed", &VoiceMediaTest::fail_device, "Аудиоустройство отключено",
                VoiceError::Kind::audio_device}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoiceMediaTest, AbortSendsNothingAndClosesNothing) {
  start();
  task_->abort();
  ASSERT_TRUE(task_->wait_for(20s));
  EXPECT_TRUE(queued_events().empty());
  EXPECT_FALSE(control_->muted());
  EXPECT_EQ(publisher_->close_count(), 0);
}

}  // namespace
}  // namespace qm::voice
