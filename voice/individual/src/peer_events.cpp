/*
 * Collects the subscriber connection's incoming audio tracks and moves their packets into one
 * bounded queue. forward_peer_events installs a track handler that registers each Opus audio track
 * that has a mid in a shared TrackReaders. Each read_arrived call then drains every reader into
 * the queue and drops readers whose source or queue has closed. RemoteTracks owns the readers and
 * closes them when it is destroyed; after that, new tracks are refused. One mutex guards the
 * reader list between the track handler and the draining calls.
 */
#include "voice/individual/peer_events.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace qm::voice {

namespace {

// Lowercases each byte before comparing, so the lengths must match exactly; only the MIME type is
// compared this way.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

void TrackReaders::on_remote_track(webrtc::RemoteTrack track,
                                   const runtime::QueueSender<RemotePacket>& queue) {
  if (track.kind != "audio" || !equals_ignoring_case(track.mime_type, "audio/opus")) return;
  // Packets are later keyed by mid, so a track without one, or with one longer than kMaxMidBytes,
  // is dropped.
  if (!track.mid || track.mid->size() > kMaxMidBytes) return;
  std::lock_guard lock(mutex_);
  // After close, or once kMaxTrackReaders are held, the track is refused, and its packet source
  // goes with it.
  if (closed_ || readers_.size() >= kMaxTrackReaders) return;
  readers_.push_back(Reader{std::move(*track.mid), std::move(track.packets), queue});
}

void TrackReaders::read_arrived() {
  std::lock_guard lock(mutex_);
  std::erase_if(readers_, [this](Reader& reader) { return !read(reader); });
}

// Drains until nothing is pending, then returns true. It returns false only when the track's
// source or the shared queue is closed. Oversized payloads are skipped, a zero arrival time
// becomes the clock's now, and a packet the full queue refuses is lost without ending the reader.
bool TrackReaders::read(Reader& reader) const {
  for (;;) {
    auto packet = reader.packets.try_receive();
    if (!packet) return packet.error() != runtime::errc::closed;
    if (packet->payload.size() > kMaxRemotePayload) continue;
    const auto arrival =
        packet->arrival == runtime::Clock::time_point{} ? clock_->now() : packet->arrival;
    auto offered = reader.queue.try_send(
        RemotePacket{reader.mid, packet->sequence_number, std::move(packet->payload), arrival});
    if (!offered && offered.error() == runtime::errc::closed) return false;
  }
}

void TrackReaders::close() {
  // The readers are moved out under the lock and destroyed after it is released, when this scope
  // ends.
  std::vector<Reader> closed;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    closed.swap(readers_);
  }
}

std::size_t TrackReaders::running() {
  std::lock_guard lock(mutex_);
  return readers_.size();
}

RemoteTracks& RemoteTracks::operator=(RemoteTracks&& other) noexcept {
  // Moving the current readers into a temporary closes them when the temporary is destroyed at
  // return.
  RemoteTracks old(std::move(*this));
  readers_ = std::move(other.readers_);
  return *this;
}

RemoteTracks::~RemoteTracks() {
  // A moved-from object holds no readers and closes nothing.
  if (readers_) readers_->close();
}

runtime::WatchReceiver<webrtc::ConnectionState> register_peer_handler(
    webrtc::PeerConnection& connection) {
  return connection.connection_state();
}

ForwardedPeerEvents forward_peer_events(webrtc::PeerConnection& subscriber,
                                        const runtime::Clock& clock) {
  // Its capacity of kRemotePacketQueue packets is shared by every track.
  auto queue = runtime::make_bounded_queue<RemotePacket>(kRemotePacketQueue);
  auto readers = std::make_shared<TrackReaders>(clock);
  // The handler holds its own reference to the readers and the sender, so the TrackReaders
  // outlives RemoteTracks for as long as the handler is installed; after close it only refuses
  // tracks.
  subscriber.set_remote_track_handler(
      [readers, sender = std::move(queue.sender)](webrtc::RemoteTrack track) {
        readers->on_remote_track(std::move(track), sender);
      });
  return {std::move(queue.receiver), RemoteTracks(std::move(readers))};
}

}  // namespace qm::voice
