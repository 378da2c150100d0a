#include "voice/individual/voice_media.h"

#include <algorithm>
#include <array>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/this_coro.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "audio/playback_pacer.h"
#include "runtime/select.h"

namespace qm::voice {

namespace {

using webrtc::ConnectionState;
using Descriptor = boost::asio::posix::stream_descriptor;

// Ready once the capture queue holds a whole frame. The capture callback's eventfd wakes the
// waiting task; the queue itself is what counts, so a stale notification costs one look.
class CaptureFrameEvent {
 public:
  using value_type = std::monostate;

  CaptureFrameEvent(Descriptor& descriptor, audio::CaptureWake& wake,
                    const audio::SampleQueue& queue)
      : descriptor_(&descriptor), wake_(&wake), queue_(&queue) {}

  std::optional<value_type> poll() {
    wake_->clear();
    if (queue_->length() >= audio::kVoiceFrame) return value_type{};
    return std::nullopt;
  }
  void subscribe(const std::shared_ptr<runtime::detail::Waker>& waker) {
    descriptor_->async_wait(Descriptor::wait_read,
                            [weak = std::weak_ptr(waker)](const boost::system::error_code& ec) {
                              if (ec) return;  // cancelled: the select is over
                              if (auto waker = weak.lock()) waker->wake();
                            });
  }
  void unsubscribe(const std::shared_ptr<runtime::detail::Waker>&) { descriptor_->cancel(); }

 private:
  Descriptor* descriptor_;
  audio::CaptureWake* wake_;
  const audio::SampleQueue* queue_;
};

// The descriptor of the capture wake on the task's executor; the wake keeps owning it.
class WatchedWake {
 public:
  WatchedWake(const boost::asio::any_io_executor& executor,
              std::shared_ptr<audio::CaptureWake> wake)
      : wake_(std::move(wake)) {
    if (wake_ && wake_->descriptor() >= 0) descriptor_.emplace(executor, wake_->descriptor());
  }
  WatchedWake(const WatchedWake&) = delete;
  WatchedWake& operator=(const WatchedWake&) = delete;
  ~WatchedWake() {
    if (descriptor_) static_cast<void>(descriptor_->release());
  }

  [[nodiscard]] std::optional<CaptureFrameEvent> event(const audio::SampleQueue& queue) {
    if (!descriptor_) return std::nullopt;
    return CaptureFrameEvent(*descriptor_, *wake_, queue);
  }

 private:
  std::shared_ptr<audio::CaptureWake> wake_;
  std::optional<Descriptor> descriptor_;
};

// The packets a tick takes wait for it in the queue, every speaker's for as late as it may come.
static_assert(kRemotePacketQueue >= kMaxTrackReaders * (kMaxCatchUpTicks + 1));

// Ticks between two alignments to the arrivals: 0.5 s.
constexpr unsigned kAlignEvery = 25;
// The slack left to the stream waited for longest, and the most one alignment moves the ticks.
constexpr auto kAlignMargin = std::chrono::microseconds(1000);
constexpr auto kAlignStep = std::chrono::microseconds(5000);
// Less than this is not worth moving for.
constexpr auto kAlignDeadBand = std::chrono::microseconds(500);

class MediaTask {
 public:
  explicit MediaTask(VoiceMediaInputs& inputs)
      : in_(inputs), next_due_(in_.clock->now()), volumes_(in_.volumes.read()) {}

  // Runs until something ends the media; returns why. Remote packets are not waited for: each
  // tick takes whatever has come, which spares every thread a wake-up per packet and makes what
  // a tick plays depend only on what arrived before it.
  boost::asio::awaitable<VoiceError> run() {
    WatchedWake capture_wake(co_await boost::asio::this_coro::executor, in_.capture_wake);
    runtime::Rotation rotation;
    for (;;) {
      auto fired = co_await runtime::select(rotation, in_.clock->deadline_event(next_due_),
                                            capture_wake.event(*in_.capture_queue),
                                            in_.publisher_state.changed_event());
      std::optional<VoiceError> ended;
      switch (fired.index()) {
        case 0:
          ended = on_ticks();
          break;
        case 1:
          ended = send_captured();
          break;
        default:
          ended = on_publisher_state(std::get<2>(fired));
          break;
      }
      if (ended) co_return std::move(*ended);
    }
  }

 private:
  // Every tick that has fallen due, in order: a late one is caught up, not skipped.
  std::optional<VoiceError> on_ticks() {
    const auto now = in_.clock->now();
    const auto behind = (now - next_due_) / kMediaTick;
    if (behind > kMaxCatchUpTicks) {
      const auto given_up = behind - kMaxCatchUpTicks;
      next_due_ += given_up * kMediaTick;
      in_.stats->ticks_skipped.fetch_add(static_cast<std::uint64_t>(given_up),
                                         std::memory_order_relaxed);
    }
    const bool late = behind > 0;
    while (next_due_ <= now) {
      if (auto ended = tick(next_due_, now)) return ended;
      next_due_ += kMediaTick;
    }
    // The frames of the late ticks came all at once: the queue says nothing about the pace.
    if (late) pacer_.forget();
    return std::nullopt;
  }

  std::optional<VoiceError> tick(runtime::Clock::time_point due, runtime::Clock::time_point now) {
    count_tick(due, now);
    auto& control = *in_.control;
    if (control.device_failed()) return VoiceError::audio_device("Аудиоустройство отключено");
    if (disconnected_since_ && now - *disconnected_since_ > kReconnectLimit) {
      return VoiceError::server("Не удалось восстановить голос");
    }
    if (in_.participants.has_changed()) {
      if (auto synced = audio::sync_playback_peers(peers_, in_.participants.read()); !synced) {
        return VoiceError::from_audio(synced.error());
      }
    }
    if (in_.volumes.has_changed()) volumes_ = in_.volumes.read();
    if (auto ended = take_packets()) return ended;

    if (control.muted() || control.sound_off()) {
      while (in_.capture_queue->pop()) {
      }
      // The stream's time goes on while nothing is sent, as RTP time stamps should.
      ++frame_number_;
      if (level_counter_ == 0) offer(event::Level{0.0f});
    } else {
      if (auto ended = send_captured()) return ended;
      if (level_counter_ == 0 && sent_since_level_) offer(event::Level{last_activity_});
    }
    if (level_counter_ == 0) sent_since_level_ = false;

    audio::mix_playback_frame(peers_, volumes_, mix_frame_, due);
    const auto paced =
        in_.playback_demand
            ? pacer_.pace(mix_frame_, static_cast<std::int64_t>(in_.playback_queue->length()),
                          in_.playback_demand->take())
            : std::span<const float>(mix_frame_);
    in_.playback_queue->force_push(paced);
    level_counter_ = static_cast<std::uint8_t>((level_counter_ + 1) % kLevelEvery);
    if (++align_ticks_ == kAlignEvery) {
      align_ticks_ = 0;
      align_to_arrivals();
    }
    return std::nullopt;
  }

  // Moves the ticks to just after the packets that are waited for longest: the jitter buffers
  // hold their delays in whole frames, and without this the tick's phase against the arrivals
  // would add up to another frame. Small steps, at most one a window: the playback pacer takes
  // up the frame queued a little sooner or later.
  void align_to_arrivals() {
    std::optional<audio::ArrivalJitter::Duration> least;
    for (const auto& [stream, peer] : peers_) {
      if (const auto slack = peer.jitter.slack()) least = least ? std::min(*least, *slack) : slack;
    }
    if (!least) return;
    const auto shift =
        std::clamp<runtime::Clock::duration>(*least - kAlignMargin, -kAlignStep, kAlignStep);
    if (shift > kAlignDeadBand || shift < -kAlignDeadBand) next_due_ -= shift;
  }

  // Every whole frame the capture queue holds, encoded and written with the next frame number.
  std::optional<VoiceError> send_captured() {
    auto& control = *in_.control;
    auto& capture = *in_.capture_queue;
    // Muted or sound off: the next tick discards whatever came in meanwhile.
    if (control.muted() || control.sound_off()) return std::nullopt;
    while (capture.length() >= audio::kVoiceFrame) {
      const auto taken = static_cast<std::ptrdiff_t>(capture.pop(capture_frame_));
      std::fill(capture_frame_.begin() + taken, capture_frame_.end(), 0.0f);
      auto encoded = in_.encoder.encode(capture_frame_, packet_, control.gain());
      if (!encoded) return VoiceError::from_audio(encoded.error());
      last_activity_ = encoded->voice_activity;
      sent_since_level_ = true;
      auto written = in_.local_track->write_sample(
          frame_number_++, std::span<const std::uint8_t>(packet_.data(), encoded->length));
      if (!written) return std::move(written).error();
      in_.stats->frames_sent.fetch_add(1, std::memory_order_relaxed);
      // For whoever waits on the stream's progress; costs nothing while nobody does.
      in_.stats->frames_sent.notify_all();
    }
    return std::nullopt;
  }

  // Every remote packet that has come, into its speaker's jitter buffer.
  std::optional<VoiceError> take_packets() {
    if (in_.tracks) in_.tracks->read_arrived();
    for (;;) {
      auto packet = in_.packets.try_receive();
      if (!packet) {
        if (packet.error() == runtime::errc::closed)
          return VoiceError::server("Приём звука закрыт");
        return std::nullopt;
      }
      audio::push_received_packet(peers_, packet->mid, packet->sequence_number,
                                  std::move(packet->payload), packet->arrival);
    }
  }

  std::optional<VoiceError> on_publisher_state(bool changed) {
    if (!changed) return VoiceError::server("Голос закрыт");
    switch (in_.publisher_state.read()) {
      case ConnectionState::connected:
        if (disconnected_since_) {
          disconnected_since_.reset();
          offer(event::Reconnecting{false});
        }
        break;
      case ConnectionState::disconnected:
        if (!disconnected_since_) {
          disconnected_since_ = in_.clock->now();
          offer(event::Reconnecting{true});
        }
        break;
      case ConnectionState::failed:
      case ConnectionState::closed:
        return VoiceError::server("Голос прерван");
      default:
        break;
    }
    return std::nullopt;
  }

  void count_tick(runtime::Clock::time_point due, runtime::Clock::time_point now) {
    auto& stats = *in_.stats;
    stats.ticks.fetch_add(1, std::memory_order_relaxed);
    if (now - due >= kMediaTick) stats.ticks_caught_up.fetch_add(1, std::memory_order_relaxed);
    stats.tick_lateness.record(now - due);
  }

  // Level and Reconnecting never hold up the audio clock: a full queue loses them.
  void offer(VoiceEvent event) { static_cast<void>(in_.events.try_send(std::move(event))); }

  VoiceMediaInputs& in_;
  runtime::Clock::time_point next_due_;  // of the next tick; the first is at once
  audio::VolumeMap volumes_;
  audio::PlaybackPeers peers_;
  audio::PlaybackPacer pacer_;
  std::array<float, audio::kVoiceFrame> capture_frame_{};
  std::array<float, audio::kVoiceFrame> mix_frame_{};
  std::array<std::uint8_t, audio::kMaxOpusPacket> packet_{};
  // Of the next frame written: its RTP time stamp is this times 960.
  std::uint64_t frame_number_ = 0;
  std::uint8_t level_counter_ = 0;
  unsigned align_ticks_ = 0;
  bool sent_since_level_ = false;
  float last_activity_ = 0.0f;
  std::optional<runtime::Clock::time_point> disconnected_since_;
};

}  // namespace

boost::asio::awaitable<void> run_voice_media(VoiceMediaInputs inputs) {
  VoiceError reason;
  {
    // Its timer, volumes and playback peers go before the audio is silenced.
    MediaTask task(inputs);
    reason = co_await task.run();
  }
  inputs.control->set_muted(true);
  inputs.control->set_sound_off(true);
  // The audio thread may have ended already.
  static_cast<void>(inputs.stop_sender.send());
  // A closed queue (the worker let the attempt go) drops it.
  // Made before the wait: GCC 12 mishandles a temporary that lives across a suspension.
  VoiceEvent failed = event::Failed{std::move(reason)};
  static_cast<void>(co_await inputs.events.send(std::move(failed)));
  co_await inputs.publisher->close();
}

boost::asio::awaitable<void> read_sender_rtcp(
    runtime::WatchReceiver<webrtc::ConnectionState> publisher_state) {
  // In the body, not the loop's condition: GCC 12 mishandles a co_await there.
  for (;;) {
    const bool open = co_await publisher_state.changed();
    if (!open) co_return;
  }
}

}  // namespace qm::voice
