#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "audio/audio_control.h"
#include "audio/audio_thread.h"
#include "audio/playback_mixer.h"
#include "runtime/clock.h"
#include "runtime/join_handle.h"
#include "runtime/runtime.h"
#include "runtime/watch.h"
#include "voice/individual/peer_events.h"
#include "voice/signaling/room_signaling.h"
#include "voice/webrtc/peer_connection.h"

namespace qm::voice {

inline constexpr std::chrono::seconds kMuteLimit{3};
inline constexpr std::chrono::seconds kCloseLimit{5};

// Where the room's background work runs and how it measures time; the clock outlives the
// runtime's tasks.
struct RoomRuntime {
  runtime::RuntimeHandle runtime;
  const runtime::Clock* clock = nullptr;
};

// What a join built on the media server, to be given back if the join does not finish: letting
// it go while it holds anything starts close_peer_task. Once the runtime is shut down the task
// ends unrun, so nothing is posted then.
class PendingClose {
 public:
  explicit PendingClose(RoomRuntime runtime) : runtime_(std::move(runtime)) {}
  PendingClose(const PendingClose&) = delete;
  PendingClose& operator=(const PendingClose&) = delete;
  ~PendingClose();

  void add(std::shared_ptr<webrtc::PeerConnection> connection) {
    connections_.push_back(std::move(connection));
  }
  void set_signaling(RoomSignaling signaling) { signaling_ = std::move(signaling); }
  // The join finished: what it built is the room's now.
  void clear() noexcept {
    connections_.clear();
    signaling_.reset();
  }

 private:
  RoomRuntime runtime_;
  std::vector<std::shared_ptr<webrtc::PeerConnection>> connections_;
  std::optional<RoomSignaling> signaling_;
};

// The live room, owned by the network worker. Letting it go without leave_voice aborts its
// tasks and stops the audio at once; its connections and its ticket are given back by a
// detached close task.
class VoiceRoom {
 public:
  struct Parts {
    std::optional<audio::AudioEngine> audio_engine;
    RoomSignaling signaling;
    std::vector<runtime::JoinHandle<void>> tasks;  // media, RTCP reader, subscriber
    std::shared_ptr<webrtc::PeerConnection> publisher;
    std::shared_ptr<webrtc::PeerConnection> subscriber;
    runtime::WatchSender<audio::VolumeMap> volume_watch;
    RemoteTracks remote_tracks;
    RoomRuntime runtime;
    // The media task's own thread; stopped once it is aborted.
    std::optional<runtime::Runtime> media_thread{};
  };

  explicit VoiceRoom(Parts parts);
  VoiceRoom(VoiceRoom&&) noexcept = default;
  VoiceRoom& operator=(VoiceRoom&& other) noexcept;
  ~VoiceRoom();

  // The control block of the room's audio; it stays valid after the audio has stopped.
  [[nodiscard]] const std::shared_ptr<audio::AudioControl>& control() const noexcept {
    return state_->control;
  }
  // What the room's audio went through; it stays valid after the audio has stopped.
  [[nodiscard]] const std::shared_ptr<audio::AudioStats>& stats() const noexcept {
    return state_->stats;
  }
  // The mixer picks the new volumes up before its next frame.
  void set_user_volumes(audio::VolumeMap volumes) {
    state_->parts.volume_watch.send(std::move(volumes));
  }

 private:
  friend boost::asio::awaitable<VoiceResult<void>> set_publisher_muted(VoiceRoom& room, bool muted);
  friend boost::asio::awaitable<VoiceResult<void>> leave_voice(VoiceRoom room);

  struct State {
    Parts parts;
    std::shared_ptr<audio::AudioControl> control;
    std::shared_ptr<audio::AudioStats> stats;
    bool closed = false;
  };

  void release();

  std::unique_ptr<State> state_;
};

// Mutes or unmutes locally at once, then tells the media server, within 3 s of the call. On any
// failure the microphone ends up muted, whichever state was asked for.
[[nodiscard]] boost::asio::awaitable<VoiceResult<void>> set_publisher_muted(VoiceRoom& room,
                                                                            bool muted);

// Takes the room apart in order (tasks, audio, publisher, subscriber) and gives its ticket back
// within 5 s; returns the outcome of that close request only.
[[nodiscard]] boost::asio::awaitable<VoiceResult<void>> leave_voice(VoiceRoom room);

// Posts the room's close request; no limit of its own.
[[nodiscard]] boost::asio::awaitable<VoiceResult<void>> close_individual_voice(
    RoomSignaling signaling);

// The detached close: each connection in order, then the close request within 5 s; every
// failure is ignored.
[[nodiscard]] boost::asio::awaitable<void> close_peer_task(
    std::vector<std::shared_ptr<webrtc::PeerConnection>> connections,
    std::optional<RoomSignaling> signaling, RoomRuntime runtime);

}  // namespace qm::voice
