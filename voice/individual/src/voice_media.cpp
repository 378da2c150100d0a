#include "voice/individual/voice_media.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "runtime/select.h"
#include "runtime/ticker.h"

namespace qm::voice {

namespace {

using webrtc::ConnectionState;

class MediaTask {
 public:
  explicit MediaTask(VoiceMediaInputs& inputs)
      : in_(inputs),
        start_(in_.clock->now()),
        ticker_(*in_.clock, kMediaTick, runtime::Ticker::FirstTick::now),
        volumes_(in_.volumes.read()) {}

  // Runs until something ends the media; returns why.
  boost::asio::awaitable<VoiceError> run() {
    runtime::Rotation rotation;
    for (;;) {
      auto fired =
          co_await runtime::select(rotation, ticker_.tick_event(), in_.packets.receive_event(),
                                   in_.publisher_state.changed_event());
      std::optional<VoiceError> ended;
      switch (fired.index()) {
        case 0:
          ended = tick(std::get<0>(fired));
          break;
        case 1:
          ended = on_packet(std::get<1>(std::move(fired)));
          break;
        default:
          ended = on_publisher_state(std::get<2>(fired));
          break;
      }
      if (ended) co_return std::move(*ended);
    }
  }

 private:
  std::optional<VoiceError> tick(runtime::Clock::time_point due) {
    count_tick(due);
    auto& control = *in_.control;
    if (control.device_failed()) return VoiceError::audio_device("Аудиоустройство отключено");
    if (disconnected_since_ && in_.clock->now() - *disconnected_since_ > kReconnectLimit) {
      return VoiceError::server("Не удалось восстановить голос");
    }
    if (in_.participants.has_changed()) {
      if (auto synced = audio::sync_playback_peers(peers_, in_.participants.read()); !synced) {
        return VoiceError::from_audio(synced.error());
      }
    }
    if (in_.volumes.has_changed()) volumes_ = in_.volumes.read();

    auto& capture = *in_.capture_queue;
    if (control.muted() || control.sound_off()) {
      while (capture.pop()) {
      }
      if (level_counter_ == 0) offer(event::Level{0.0f});
    } else if (capture.length() >= audio::kVoiceFrame) {
      while (capture.length() > kMaxCaptureBacklog) static_cast<void>(capture.pop());
      for (auto& sample : capture_frame_) sample = capture.pop().value_or(0.0f);
      auto encoded = in_.encoder.encode(capture_frame_, packet_, control.gain());
      if (!encoded) return VoiceError::from_audio(encoded.error());
      last_activity_ = encoded->voice_activity;
      const auto tick_number = static_cast<std::uint64_t>((due - start_) / kMediaTick);
      auto written = in_.local_track->write_sample(
          tick_number, std::span<const std::uint8_t>(packet_.data(), encoded->length));
      if (!written) return std::move(written).error();
      in_.stats->frames_sent.fetch_add(1, std::memory_order_relaxed);
      if (level_counter_ == 0) offer(event::Level{last_activity_});
    }

    audio::mix_playback_frame(peers_, volumes_, mix_frame_);
    for (const float sample : mix_frame_) in_.playback_queue->force_push(sample);
    level_counter_ = static_cast<std::uint8_t>((level_counter_ + 1) % kLevelEvery);
    return std::nullopt;
  }

  std::optional<VoiceError> on_packet(std::optional<RemotePacket> packet) {
    if (!packet) return VoiceError::server("Приём звука закрыт");
    audio::push_received_packet(peers_, packet->mid, packet->sequence_number,
                                std::move(packet->payload));
    return std::nullopt;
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

  void count_tick(runtime::Clock::time_point due) {
    auto& stats = *in_.stats;
    stats.ticks.fetch_add(1, std::memory_order_relaxed);
    stats.tick_lateness.record(in_.clock->now() - due);
    if (last_due_) {
      const auto gap = (due - *last_due_) / kMediaTick;
      if (gap > 1) stats.ticks_skipped.fetch_add(gap - 1, std::memory_order_relaxed);
    }
    last_due_ = due;
  }

  // Level and Reconnecting never hold up the audio clock: a full queue loses them.
  void offer(VoiceEvent event) { static_cast<void>(in_.events.try_send(std::move(event))); }

  VoiceMediaInputs& in_;
  runtime::Clock::time_point start_;
  runtime::Ticker ticker_;
  audio::VolumeMap volumes_;
  audio::PlaybackPeers peers_;
  std::array<float, audio::kVoiceFrame> capture_frame_{};
  std::array<float, audio::kVoiceFrame> mix_frame_{};
  std::array<std::uint8_t, audio::kMaxOpusPacket> packet_{};
  std::uint8_t level_counter_ = 0;
  float last_activity_ = 0.0f;
  std::optional<runtime::Clock::time_point> disconnected_since_;
  std::optional<runtime::Clock::time_point> last_due_;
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
