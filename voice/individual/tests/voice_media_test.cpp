#include "voice/individual/voice_media.h"

#include <gtest/gtest.h>
#include <opus/opus.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "room_test_support.h"
#include "runtime/runtime.h"
#include "voice/individual/media_thread.h"
#include "voice/webrtc/testing/fake_peer_connection.h"

namespace qm::voice {
namespace {

using namespace std::chrono_literals;
using testing::failed_text;
using testing::next_event;
using webrtc::ConnectionState;
using webrtc::testing::FakePeerConnection;

// One media task on a manual clock and on a media thread of its own, with the queues and the
// connection the join would give it.
class VoiceMediaTest : public ::testing::Test {
 public:
  // Ways for the media to end.
  void disconnect_then_fail() {
    publisher_->set_state(ConnectionState::disconnected);
    publisher_->set_state(ConnectionState::failed);
  }
  void drop_state_watch() { publisher_->drop_state_watch(); }
  // The next tick finds the queue ended.
  void end_packets() {
    packet_sender_.reset();
    clock_.advance(kMediaTick);
  }
  void fail_device() {
    control_->set_device_failed();
    clock_.advance(kMediaTick);
  }

 protected:
  ~VoiceMediaTest() override {
    if (task_) task_->abort();
  }

  void start(std::shared_ptr<audio::CaptureWake> wake = nullptr) {
    auto track = publisher_->add_local_audio_track();
    ASSERT_TRUE(track);
    auto encoder = audio::FrameEncoder::create();
    ASSERT_TRUE(encoder);
    auto packets = runtime::make_bounded_queue<RemotePacket>(kRemotePacketQueue);
    packet_sender_.emplace(std::move(packets.sender));
    task_.emplace(media_.spawn(run_voice_media(VoiceMediaInputs{
        stop_.sender, std::move(*encoder), volumes_.receiver, std::move(packets.receiver),
        publisher_->connection_state(), control_, participants_.receiver, capture_, playback_,
        events_.sender, *track, publisher_, &clock_, stats_, std::move(wake), nullptr, tracks_})));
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

  // The 48 kHz samples the speaker would take, one frame of them per call.
  std::vector<float> play_frame() {
    std::vector<float> frame;
    for (std::size_t i = 0; i < audio::kVoiceFrame; ++i) {
      frame.push_back(playback_->pop().value_or(0.0f));
    }
    return frame;
  }

  runtime::ManualClock clock_{runtime::Clock::time_point(1000s)};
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
  std::shared_ptr<TrackReaders> tracks_;  // read by the task at its ticks when set
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
  runtime::Runtime media_ = start_media_thread().value();
  std::optional<runtime::JoinHandle<void>> task_;
};

TEST_F(VoiceMediaTest, EveryWholeFrameIsSentAtOnceWithConsecutiveNumbersAndTicksAlwaysMix) {
  capture(500);
  start();
  // Too few samples: nothing sent and no level, but a mixed frame all the same.
  EXPECT_TRUE(publisher_->written_samples().empty());
  EXPECT_EQ(levels(), 0U);
  EXPECT_EQ(playback_->length(), audio::kVoiceFrame);

  // A full capture queue goes out whole: no backlog waits for later ticks.
  capture(audio::SampleQueue::kEngineCapacity - 500);
  tick();
  auto written = publisher_->written_samples();
  ASSERT_EQ(written.size(), 5U);
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(written[i].frame, i) << "time stamps 960 apart, whatever the ticks";
    EXPECT_FALSE(written[i].packet.empty());
  }
  EXPECT_EQ(capture_->length(), 0U);
  EXPECT_EQ(playback_->length(), 2 * audio::kVoiceFrame);

  // The level goes out on every tenth tick only, for what was sent since the last one.
  tick(8);
  EXPECT_EQ(levels(), 0U);
  capture(audio::kVoiceFrame);
  tick();
  EXPECT_EQ(levels(), 1U);
  EXPECT_EQ(publisher_->written_samples().size(), 6U);
  EXPECT_EQ(stats_->frames_sent.load(), 6U);
}

TEST_F(VoiceMediaTest, ACompleteFrameGoesOutWithoutWaitingForATick) {
  auto wake = std::make_shared<audio::CaptureWake>();
  start(wake);
  capture(audio::kVoiceFrame);
  wake->notify();
  // No time passes: only the capture callback's wake can have sent it.
  stats_->frames_sent.wait(0);
  EXPECT_EQ(publisher_->written_samples().size(), 1U);
  EXPECT_EQ(capture_->length(), 0U);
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
  const auto written = publisher_->written_samples();
  ASSERT_EQ(written.size(), 1U);
  EXPECT_EQ(capture_->length(), 0U) << "only the fresh frame was there to send";
  EXPECT_EQ(written[0].frame, 12U) << "the muted ticks are silence in the stream's time";
}

// Opus packets of one remote stream: silence, or a loud tone that marks one frame.
class RemoteStream {
 public:
  RemoteStream() : encoder_(opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error_)) {}
  RemoteStream(const RemoteStream&) = delete;
  RemoteStream& operator=(const RemoteStream&) = delete;
  ~RemoteStream() { opus_encoder_destroy(encoder_); }

  [[nodiscard]] bool ready() const { return encoder_ != nullptr && error_ == OPUS_OK; }

  std::vector<std::uint8_t> packet(bool marked) {
    std::array<float, audio::kVoiceFrame> frame{};
    if (marked) {
      for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 *
                                                      static_cast<double>(i) / 48000.0));
      }
    }
    std::vector<std::uint8_t> out(audio::kMaxOpusPacket);
    const int length = opus_encode_float(encoder_, frame.data(), audio::kVoiceFrame, out.data(),
                                         static_cast<opus_int32>(out.size()));
    out.resize(static_cast<std::size_t>(std::max(length, 0)));
    return out;
  }

 private:
  int error_ = OPUS_OK;
  OpusEncoder* encoder_;
};

float rms_of(const std::vector<float>& samples) {
  double sum = 0.0;
  for (float sample : samples) sum += double{sample} * sample;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

// A speaker's packets wait in its track, waking nothing, until a tick reads them and plays them.
TEST_F(VoiceMediaTest, EachTickReadsWhatHasComeOnTheSpeakersTrack) {
  RemoteStream stream;
  ASSERT_TRUE(stream.ready());
  participants_.sender.send({{"0", "qm_speaker"}});
  tracks_ = std::make_shared<TrackReaders>(clock_);
  start();
  auto track = runtime::make_bounded_queue<webrtc::RtpPacket>(webrtc::kRemoteTrackQueuePackets);
  tracks_->on_remote_track(
      webrtc::RemoteTrack{"audio", "audio/opus", "0", std::move(track.receiver)}, *packet_sender_);
  static_cast<void>(play_frame());

  // The buffer starts on its third packet; the loud one is the first it plays.
  for (std::uint16_t sent = 0; sent < 3; ++sent) {
    ASSERT_TRUE(track.sender.try_send({sent, 960u * sent, stream.packet(sent == 0), clock_.now()}));
  }
  EXPECT_EQ(tracks_->running(), 1U);
  EXPECT_EQ(playback_->length(), 0U) << "nothing happens before the tick";
  tick();
  EXPECT_GT(rms_of(play_frame()), 0.05f) << "read and played at the next tick";
}

// A stream arriving every 20 ms, 15 ms after a tick, and a media thread that stalls for three
// ticks once: the stall is caught up tick by tick, and a marked frame takes as long from its
// arrival to the speaker after the stall as before it. Had the stall been skipped, every later
// frame would have come two ticks later for good.
TEST_F(VoiceMediaTest, ALateTickIsCaughtUpAndLeavesNoLastingDelay) {
  RemoteStream stream;
  ASSERT_TRUE(stream.ready());
  participants_.sender.send({{"0", "qm_speaker"}});
  const auto t0 = clock_.now();
  std::uint16_t sent = 0;
  // Packet k arrives 15 ms after tick k, 5 ms before the tick that plays it: just what the
  // buffer wants with no jitter, so that neither a shed nor a shift of the ticks moves it. It is
  // handed over a few ticks early: a tick takes every packet handed over before it.
  std::optional<std::uint16_t> marked;
  const auto send_until = [&](std::uint16_t last) {
    for (; sent <= last; ++sent) {
      const bool mark = marked == sent;
      ASSERT_TRUE(packet_sender_->try_send(
          RemotePacket{"0", sent, stream.packet(mark), t0 + sent * kMediaTick + 15ms}));
    }
  };
  // The tick at which the marked frame was played, from tick 1 on.
  std::size_t ticks_done = 0;
  const auto play_until_heard = [&]() -> std::size_t {
    for (;;) {
      send_until(static_cast<std::uint16_t>(ticks_done + 3));
      tick();
      ++ticks_done;
      if (rms_of(play_frame()) > 0.05f) return ticks_done;
    }
  };
  start();
  static_cast<void>(play_frame());
  // Long enough for the buffer to settle on its delay.
  marked = 250;
  const std::size_t before = play_until_heard() - 250;

  marked = 400;
  while (ticks_done < 300) {
    send_until(static_cast<std::uint16_t>(ticks_done + 3));
    tick();
    ++ticks_done;
    static_cast<void>(play_frame());
  }
  // Three ticks late at once, with three frames captured meanwhile.
  send_until(static_cast<std::uint16_t>(ticks_done + 5));
  capture(3 * audio::kVoiceFrame);
  clock_.advance(3 * kMediaTick);
  clock_.wait_for_sleepers(1);
  ticks_done += 3;
  EXPECT_EQ(playback_->length(), 3 * audio::kVoiceFrame) << "one frame per elapsed tick";
  EXPECT_EQ(stats_->ticks_caught_up.load(), 2U);
  EXPECT_EQ(stats_->ticks_skipped.load(), 0U);
  const auto written = publisher_->written_samples();
  ASSERT_EQ(written.size(), 3U);
  for (std::size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i].frame, i);
  for (int i = 0; i < 3; ++i) static_cast<void>(play_frame());

  const std::size_t after = play_until_heard() - 400;
  EXPECT_EQ(before, 1U) << "played at the first tick after it came";
  EXPECT_EQ(after, before);
}

// A stream whose packets come 1 ms after the ticks would wait 19 ms for the next one each time:
// the ticks move, a few milliseconds at a time, to just after its arrivals, until a packet waits
// no longer than the buffer's floor and the margin. Time goes on a millisecond at a time, so that
// the moved ticks fall when they are due.
TEST_F(VoiceMediaTest, TheTicksMoveToJustAfterTheArrivals) {
  RemoteStream stream;
  ASSERT_TRUE(stream.ready());
  participants_.sender.send({{"0", "qm_speaker"}});
  const auto t0 = clock_.now();
  const auto arrival = [&](std::uint16_t k) { return t0 + k * kMediaTick + 1ms; };
  start();
  static_cast<void>(play_frame());
  std::uint16_t sent = 0;
  // How long after its arrival a marked frame reached the speaker's queue.
  const auto wait_of = [&](std::uint16_t marked) -> runtime::Clock::duration {
    for (;;) {
      // Handed over a few ticks early, as in the test above.
      for (const auto ticks = stats_->ticks.load(); sent <= ticks + 3; ++sent) {
        EXPECT_TRUE(packet_sender_->try_send(
            RemotePacket{"0", sent, stream.packet(sent == marked), arrival(sent)}));
      }
      clock_.advance(1ms);
      clock_.wait_for_sleepers(1);
      while (playback_->length() >= audio::kVoiceFrame) {
        // Before the marked packet is handed over, a loud frame is an earlier mark's tail.
        if (rms_of(play_frame()) > 0.05f && sent > marked) return clock_.now() - arrival(marked);
      }
    }
  };
  // Before the buffer has seen enough arrivals to judge them.
  EXPECT_GE(wait_of(20), 19ms);
  // The floor, the margin, and one step of this test's clock.
  EXPECT_LE(wait_of(300), 6ms);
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
  clock_.advance(kReconnectLimit);
  clock_.wait_for_sleepers(1);
  EXPECT_FALSE(task_->is_finished());
  static_cast<void>(queued_events());  // the levels of the ticks caught up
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
