#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>

#include "audio/audio_control.h"
#include "audio/audio_stats.h"
#include "audio/frame_encoder.h"
#include "audio/playback_mixer.h"
#include "audio/sample_queue.h"
#include "audio/stop_channel.h"
#include "runtime/bounded_queue.h"
#include "runtime/clock.h"
#include "runtime/watch.h"
#include "voice/individual/peer_events.h"
#include "voice/individual/voice_event.h"
#include "voice/webrtc/peer_connection.h"

namespace qm::voice {

// The room's audio clock.
inline constexpr std::chrono::milliseconds kMediaTick{20};
// How long the publisher connection may stay disconnected; exactly this long is still allowed.
inline constexpr std::chrono::seconds kReconnectLimit{8};
// A level goes out on every tenth tick.
inline constexpr unsigned kLevelEvery = 10;
// The capture backlog kept before a frame is taken: 40 ms.
inline constexpr std::size_t kMaxCaptureBacklog = 1920;

// What the media task owns for its run.
struct VoiceMediaInputs {
  audio::AudioStopSender stop_sender;
  audio::FrameEncoder encoder;
  runtime::WatchReceiver<audio::VolumeMap> volumes;
  runtime::QueueReceiver<RemotePacket> packets;
  runtime::WatchReceiver<webrtc::ConnectionState> publisher_state;
  std::shared_ptr<audio::AudioControl> control;
  runtime::WatchReceiver<audio::ParticipantMap> participants;
  std::shared_ptr<audio::SampleQueue> capture_queue;
  std::shared_ptr<audio::SampleQueue> playback_queue;
  VoiceEventSender events;
  std::shared_ptr<webrtc::LocalAudioTrack> local_track;
  std::shared_ptr<webrtc::PeerConnection> publisher;
  const runtime::Clock* clock = nullptr;  // outlives the task
  std::shared_ptr<audio::AudioStats> stats;
};

// Every 20 ms: one captured frame encoded into the local track, one mixed frame into the
// playback queue; the level and the publisher's reconnecting state go to the worker. When
// something fails it silences the audio, stops the audio thread, waits to queue Failed and
// closes the publisher. An abort ends it at its wait without any of that.
[[nodiscard]] boost::asio::awaitable<void> run_voice_media(VoiceMediaInputs inputs);

// The stack handles the sender's RTCP itself; this task lives until the publisher connection
// closes.
[[nodiscard]] boost::asio::awaitable<void> read_sender_rtcp(
    runtime::WatchReceiver<webrtc::ConnectionState> publisher_state);

}  // namespace qm::voice
