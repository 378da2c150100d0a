/*
 * Implements the scripted fake around one State held by shared_ptr: every operation locks its
 * mutex, logs negotiation, local-track and close calls for calls(), and answers from the current
 * Script, so each awaitable finishes without suspending. Local tracks hold the State only weakly,
 * so a track that outlives the connection fails instead of keeping it alive. The first close ends
 * the state watch, the parked gathering waiters and the remote-track queues, and later closes only
 * count. The remote-track handler is called outside the mutex so it may call back in.
 */
#include "voice/webrtc/testing/fake_peer_connection.h"

#include <utility>

namespace qm::voice::webrtc::testing {

struct FakePeerConnection::State {
  explicit State(Script script)
      : script(std::move(script)), watch(runtime::make_watch(ConnectionState::new_)) {}

  mutable std::mutex mutex;
  Script script;
  std::vector<std::string> calls;
  std::optional<std::string> local;
  std::optional<std::string> remote;
  // Set together with `remote`; create_answer needs both, so an applied remote answer alone does
  // not allow answering.
  bool remote_is_offer = false;
  bool gathered = false;
  // One sender per gathering_complete receiver made before gathering ended; each is sent to and
  // cleared when gathering ends, or cleared unsent by close.
  std::vector<runtime::OneshotSender<GatheringComplete>> gathering_waiters;
  runtime::Watch<ConnectionState> watch;
  bool watch_dropped = false;
  RemoteTrackHandler remote_track_handler;
  // Indexed by the number add_remote_track returns; nullopt marks an ended track, which
  // push_packet refuses.
  std::vector<std::optional<runtime::QueueSender<RtpPacket>>> remote_tracks;
  std::vector<WrittenSample> samples;
  int closes = 0;

  void finish_gathering() {
    gathered = true;
    for (auto& waiter : gathering_waiters) static_cast<void>(waiter.send({}));
    gathering_waiters.clear();
  }

  void drop_watch() {
    if (watch_dropped) return;
    watch_dropped = true;
    // Moving into a local destroys the sender at the end of this scope, which receivers see as the
    // watch closing; `watch_dropped` then guards every later send, since the sender is moved-from.
    auto dropped = std::move(watch.sender);
  }
};

class FakePeerConnection::Track final : public LocalAudioTrack {
 public:
  explicit Track(std::weak_ptr<State> state) : state_(std::move(state)) {}

  VoiceResult<void> write_sample(std::uint64_t frame,
                                 std::span<const std::uint8_t> packet) override {
    // The connection may already be destroyed; the write then fails with WebRtc.
    auto state = state_.lock();
    if (!state) return VoiceError::web_rtc("the connection is gone");
    std::lock_guard lock(state->mutex);
    if (state->script.write_failure) return *state->script.write_failure;
    state->samples.push_back({frame, {packet.begin(), packet.end()}});
    return {};
  }

 private:
  std::weak_ptr<State> state_;
};

FakePeerConnection::FakePeerConnection() : FakePeerConnection(Script{}) {}

FakePeerConnection::FakePeerConnection(Script script)
    : state_(std::make_shared<State>(std::move(script))) {}

FakePeerConnection::~FakePeerConnection() = default;

boost::asio::awaitable<VoiceResult<std::string>> FakePeerConnection::create_offer() {
  std::lock_guard lock(state_->mutex);
  state_->calls.emplace_back("create_offer");
  co_return state_->script.offer;
}

boost::asio::awaitable<VoiceResult<std::string>> FakePeerConnection::create_answer() {
  std::lock_guard lock(state_->mutex);
  state_->calls.emplace_back("create_answer");
  // Example: on a fresh connection `remote` is empty, so this fails, yet the call was already
  // logged, which is why the first test expects "create_answer" twice.
  if (!state_->remote || !state_->remote_is_offer) {
    co_return VoiceError::web_rtc("no remote offer to answer");
  }
  co_return state_->script.answer;
}

boost::asio::awaitable<VoiceResult<void>> FakePeerConnection::set_local_description(
    SdpType type, std::string sdp) {
  std::lock_guard lock(state_->mutex);
  state_->calls.push_back(type == SdpType::offer ? "set_local offer" : "set_local answer");
  if (state_->script.set_local_failure) co_return *state_->script.set_local_failure;
  state_->local = std::move(sdp);
  if (state_->script.gathering_completes_at_once) state_->finish_gathering();
  co_return VoiceResult<void>();
}

boost::asio::awaitable<VoiceResult<void>> FakePeerConnection::set_remote_description(
    SdpType type, std::string sdp) {
  std::lock_guard lock(state_->mutex);
  state_->calls.push_back(type == SdpType::offer ? "set_remote offer" : "set_remote answer");
  if (state_->script.set_remote_failure) co_return *state_->script.set_remote_failure;
  state_->remote = std::move(sdp);
  state_->remote_is_offer = type == SdpType::offer;
  co_return VoiceResult<void>();
}

runtime::OneshotReceiver<GatheringComplete> FakePeerConnection::gathering_complete() {
  auto signal = runtime::make_oneshot<GatheringComplete>();
  std::lock_guard lock(state_->mutex);
  if (state_->gathered) {
    static_cast<void>(signal.sender.send({}));
  } else if (state_->closes == 0) {
    state_->gathering_waiters.push_back(std::move(signal.sender));
  }
  return std::move(signal.receiver);
}

std::optional<std::string> FakePeerConnection::local_description() {
  std::lock_guard lock(state_->mutex);
  if (!state_->local || !state_->script.has_local_description) return std::nullopt;
  // Example: an applied "v=0\r\nfake-answer\r\n" reads back unchanged before gathering and with
  // the script's candidate line appended after it.
  return state_->gathered ? *state_->local + state_->script.candidates : *state_->local;
}

runtime::WatchReceiver<ConnectionState> FakePeerConnection::connection_state() {
  std::lock_guard lock(state_->mutex);
  return state_->watch.receiver;
}

VoiceResult<std::shared_ptr<LocalAudioTrack>> FakePeerConnection::add_local_audio_track() {
  std::lock_guard lock(state_->mutex);
  state_->calls.emplace_back("add_local_audio_track");
  if (state_->script.local_track_failure) return *state_->script.local_track_failure;
  return std::make_shared<Track>(state_);
}

void FakePeerConnection::set_remote_track_handler(RemoteTrackHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->remote_track_handler = std::move(handler);
}

boost::asio::awaitable<void> FakePeerConnection::close() {
  // Declared before the lock so the released queue senders are destroyed after the mutex is
  // unlocked, when the coroutine frame ends.
  std::vector<std::optional<runtime::QueueSender<RtpPacket>>> ended;
  std::lock_guard lock(state_->mutex);
  state_->calls.emplace_back("close");
  // Every close is counted, so close_count reports 2 after two closes, but only the first tears
  // anything down.
  if (++state_->closes > 1) co_return;
  // Closed is sent before the sender is dropped, so receivers read closed and then see the watch
  // closed.
  if (!state_->watch_dropped) state_->watch.sender.send(ConnectionState::closed);
  state_->drop_watch();
  state_->gathering_waiters.clear();
  state_->remote_track_handler = nullptr;
  // Each sender is swapped for nullopt, which ends its track for push_packet; the senders
  // themselves move into `ended`.
  for (auto& track : state_->remote_tracks) ended.push_back(std::exchange(track, std::nullopt));
}

void FakePeerConnection::set_script(Script script) {
  std::lock_guard lock(state_->mutex);
  state_->script = std::move(script);
}

void FakePeerConnection::complete_gathering() {
  std::lock_guard lock(state_->mutex);
  state_->finish_gathering();
}

void FakePeerConnection::set_state(ConnectionState state) {
  std::lock_guard lock(state_->mutex);
  if (!state_->watch_dropped) state_->watch.sender.send(state);
}

void FakePeerConnection::drop_state_watch() {
  std::lock_guard lock(state_->mutex);
  state_->drop_watch();
}

std::size_t FakePeerConnection::add_remote_track(std::string kind, std::string mime_type,
                                                 std::optional<std::string> mid) {
  auto queue = runtime::make_bounded_queue<RtpPacket>(kRemoteTrackQueuePackets);
  RemoteTrackHandler handler;
  std::size_t number = 0;
  {
    std::lock_guard lock(state_->mutex);
    // Copied under the lock and called after it, because the handler may call back into this
    // connection and std::mutex is not recursive.
    handler = state_->remote_track_handler;
    // The number is the track's index, so numbers run 0, 1, 2 in order of adding.
    number = state_->remote_tracks.size();
    // A closed connection hands out tracks that have already ended.
    state_->remote_tracks.push_back(state_->closes == 0 ? std::optional(std::move(queue.sender))
                                                        : std::nullopt);
  }
  if (handler) {
    handler(RemoteTrack{std::move(kind), std::move(mime_type), std::move(mid),
                        std::move(queue.receiver)});
  }
  return number;
}

bool FakePeerConnection::push_packet(std::size_t track, RtpPacket packet) {
  std::lock_guard lock(state_->mutex);
  auto& sender = state_->remote_tracks.at(track);
  // False both for an ended track and when try_send refuses the packet.
  return sender && sender->try_send(std::move(packet));
}

std::vector<std::string> FakePeerConnection::calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

std::optional<std::string> FakePeerConnection::remote_description() const {
  std::lock_guard lock(state_->mutex);
  return state_->remote;
}

std::vector<WrittenSample> FakePeerConnection::written_samples() const {
  std::lock_guard lock(state_->mutex);
  return state_->samples;
}

int FakePeerConnection::close_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->closes;
}

}  // namespace qm::voice::webrtc::testing
