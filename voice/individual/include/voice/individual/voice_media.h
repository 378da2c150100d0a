#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>

#include "audio/audio_control.h"
#include "audio/audio_stats.h"
#include "audio/capture_wake.h"
#include "audio/frame_encoder.h"
#include "audio/playback_demand.h"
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
// How far behind the media clock may fall and still catch up tick by tick: 200 ms. Beyond that
// (the machine slept, the process was stopped) the ticks in between are given up, since the
// speaker has long run dry and the jitter buffers have overflowed anyway.
inline constexpr int kMaxCatchUpTicks = 10;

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
  // Wakes the task the moment a captured frame is complete; without it frames wait for ticks.
  std::shared_ptr<audio::CaptureWake> capture_wake;
  // How much the speaker takes at a time, by which the playback queue is held; without it the
  // queue is not paced.
  std::shared_ptr<audio::PlaybackDemand> playback_demand;
  // The subscriber's tracks, read into `packets` at every tick; without it `packets` is fed from
  // elsewhere.
  std::shared_ptr<TrackReaders> tracks{};
};

// The room's audio clock, best run on a thread of its own: every captured frame encoded into the
// local track as soon as it is complete, with consecutive frame numbers; every 20 ms tick one
// frame mixed from the jitter buffers into the playback queue, held at a small margin over what
// the speaker takes; a tick that comes late is caught up, not skipped, so that no delay stays
// behind. The level and the publisher's reconnecting state go to the worker. When something
// fails it silences the audio, stops the audio thread, waits to queue Failed and closes the
// publisher. An abort ends it at its wait without any of that.
[[nodiscard]] boost::asio::awaitable<void> run_voice_media(VoiceMediaInputs inputs);

// The stack handles the sender's RTCP itself; this task lives until the publisher connection
// closes.
[[nodiscard]] boost::asio::awaitable<void> read_sender_rtcp(
    runtime::WatchReceiver<webrtc::ConnectionState> publisher_state);

}  // namespace qm::voice
