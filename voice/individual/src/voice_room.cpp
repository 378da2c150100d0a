/*
 * Manages the lifetime of a joined voice room. A VoiceRoom owns its Parts through a heap-allocated
 * State: tasks, an optional media thread and audio engine, the publisher and subscriber
 * connections, signaling and runtime. leave_voice closes these in order and tells the server. If
 * the room is destroyed while still open, the connections and signaling go to a PendingClose,
 * which spawns close_peer_task. set_publisher_muted mutes local audio at once, then asks the
 * server to configure the publisher within kMuteLimit. stop_tasks always runs before any
 * connection is closed.
 */
#include "voice/individual/voice_room.h"

#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "time_limit.h"
#include "voice/signaling/voice_request.h"

namespace qm::voice {

namespace {

// Target that configure requests are sent to through send_voice_message.
constexpr std::string_view kPublisherTarget = "publisher";

// Owns its copy of the context, so that it can run as a task of its own.
boost::asio::awaitable<VoiceResult<void>> configure_audio(RoomSignaling signaling, bool muted) {
  // Built before the wait: GCC 12 cannot keep a literal's array across a suspension.
  nlohmann::json body{{"request", "configure"}, {"audio", !muted}};
  // A send failure becomes the task's error; the reply body itself is not inspected.
  auto reply = co_await send_voice_message(signaling, kPublisherTarget, std::move(body));
  if (!reply) co_return std::move(reply).error();
  co_return VoiceResult<void>{};
}

// The tasks, then the thread the media ran on (waiting for it), then the audio.
void stop_tasks(VoiceRoom::Parts& parts) {
  // Every task is told to abort before the thread and the engine below are taken away.
  for (const auto& task : parts.tasks) task.abort();
  if (parts.media_thread) {
    // Whatever shutdown reports is dropped: teardown goes on regardless.
    static_cast<void>(parts.media_thread->shutdown());
    parts.media_thread.reset();
  }
  if (parts.audio_engine) {
    parts.audio_engine->stop();
    parts.audio_engine.reset();
  }
}

}  // namespace

PendingClose::~PendingClose() {
  // Nothing is spawned when no connection was added and no signaling was set; otherwise the
  // members are moved into the spawned task, so the close goes on after this object is gone.
  if (connections_.empty() && !signaling_) return;
  runtime_.runtime.spawn(close_peer_task(std::move(connections_), std::move(signaling_), runtime_));
}

VoiceRoom::VoiceRoom(Parts parts)
    : state_(std::make_unique<State>(State{std::move(parts), nullptr, nullptr, false})) {
  // Control and stats are cached only when there is an engine; otherwise they stay null, and
  // set_publisher_muted checks has_value before using control.
  if (auto& engine = state_->parts.audio_engine) {
    state_->control = engine->control();
    state_->stats = engine->stats();
  }
}

VoiceRoom& VoiceRoom::operator=(VoiceRoom&& other) noexcept {
  // The old state moves into a local room, whose destructor releases it at return, before other's
  // state is taken.
  VoiceRoom old(std::move(*this));
  state_ = std::move(other.state_);
  return *this;
}

VoiceRoom::~VoiceRoom() { release(); }

void VoiceRoom::release() {
  // A moved-from or already released room has no state, so a second call does nothing.
  if (!state_) return;
  auto& parts = state_->parts;
  stop_tasks(parts);
  if (!state_->closed) {
    // Scoped to this block: its destructor at the closing brace spawns close_peer_task with the
    // connections and signaling added here, unless leave_voice already closed them.
    PendingClose pending(parts.runtime);
    pending.add(parts.publisher);
    pending.add(parts.subscriber);
    pending.set_signaling(parts.signaling);
  }
  state_.reset();
}

boost::asio::awaitable<VoiceResult<void>> set_publisher_muted(VoiceRoom& room, bool muted) {
  auto& state = *room.state_;
  // The deadline is taken first so that kMuteLimit covers the whole server request.
  const auto deadline = state.parts.runtime.clock->now() + kMuteLimit;
  const bool has_audio = state.parts.audio_engine.has_value();
  // The local mute takes effect before the server answers, however slow it is.
  if (has_audio) state.control->set_muted(muted);
  auto outcome = co_await detail::within(state.parts.runtime.runtime, *state.parts.runtime.clock,
                                         deadline, configure_audio(state.parts.signaling, muted));
  // The room may have been left meanwhile only by its owner, who is the one waiting here.
  if (!outcome && has_audio && room.state_ && room.state_->parts.audio_engine) {
    // On a failed or timed-out configure, the microphone is forced to mute even when an unmute was
    // asked for.
    room.state_->control->set_muted(true);
  }
  co_return outcome;
}

// Takes the room by value, so the room is consumed. closed is set after both connections close, so
// when the room is destroyed at the end of this coroutine it stops the tasks again but spawns no
// second close.
boost::asio::awaitable<VoiceResult<void>> leave_voice(VoiceRoom room) {
  auto& state = *room.state_;
  auto& parts = state.parts;
  stop_tasks(parts);
  co_await parts.publisher->close();
  co_await parts.subscriber->close();
  state.closed = true;
  co_return co_await detail::within(parts.runtime.runtime, *parts.runtime.clock,
                                    parts.runtime.clock->now() + kCloseLimit,
                                    close_individual_voice(parts.signaling));
}

boost::asio::awaitable<VoiceResult<void>> close_individual_voice(RoomSignaling signaling) {
  // Posts an empty JSON object to the room's /close URL with the signaling token.
  VoiceRequest request{signaling.http_client, http::Method::post, signaling.room_url("/close"),
                       signaling.token, nlohmann::json::object()};
  auto reply = co_await post_voice_request(std::move(request));
  if (!reply) co_return std::move(reply).error();
  co_return VoiceResult<void>{};
}

boost::asio::awaitable<void> close_peer_task(
    std::vector<std::shared_ptr<webrtc::PeerConnection>> connections,
    std::optional<RoomSignaling> signaling, RoomRuntime runtime) {
  // Each connection is closed and its reference dropped in turn.
  for (auto& connection : connections) {
    co_await connection->close();
    connection.reset();
  }
  if (!signaling) co_return;
  // The server close runs only when signaling was given, and its result, including a timeout, is
  // discarded.
  static_cast<void>(co_await detail::within(runtime.runtime, *runtime.clock,
                                            runtime.clock->now() + kCloseLimit,
                                            close_individual_voice(std::move(*signaling))));
}

}  // namespace qm::voice
