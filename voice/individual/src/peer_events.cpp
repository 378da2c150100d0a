#include "voice/individual/peer_events.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace qm::voice {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

void TrackReaders::on_remote_track(webrtc::RemoteTrack track,
                                   const runtime::QueueSender<RemotePacket>& queue) {
  if (track.kind != "audio" || !equals_ignoring_case(track.mime_type, "audio/opus")) return;
  if (!track.mid || track.mid->size() > kMaxMidBytes) return;
  std::lock_guard lock(mutex_);
  std::erase_if(readers_, [](const auto& reader) { return reader.is_finished(); });
  if (closed_ || readers_.size() >= kMaxTrackReaders) return;
  readers_.push_back(runtime_.spawn(
      read_remote_track(std::move(*track.mid), std::move(track.packets), queue, *clock_)));
}

void TrackReaders::close() {
  std::vector<runtime::JoinHandle<void>> aborted;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    aborted.swap(readers_);
  }
  for (const auto& reader : aborted) reader.abort();
}

std::size_t TrackReaders::running() {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::ranges::count_if(readers_, [](const auto& reader) { return !reader.is_finished(); }));
}

RemoteTracks& RemoteTracks::operator=(RemoteTracks&& other) noexcept {
  RemoteTracks old(std::move(*this));
  readers_ = std::move(other.readers_);
  return *this;
}

RemoteTracks::~RemoteTracks() {
  if (readers_) readers_->close();
}

runtime::WatchReceiver<webrtc::ConnectionState> register_peer_handler(
    webrtc::PeerConnection& connection) {
  return connection.connection_state();
}

ForwardedPeerEvents forward_peer_events(webrtc::PeerConnection& subscriber,
                                        const runtime::RuntimeHandle& runtime,
                                        const runtime::Clock& clock) {
  auto queue = runtime::make_bounded_queue<RemotePacket>(kRemotePacketQueue);
  auto readers = std::make_shared<TrackReaders>(runtime, clock);
  subscriber.set_remote_track_handler(
      [readers, sender = std::move(queue.sender)](webrtc::RemoteTrack track) {
        readers->on_remote_track(std::move(track), sender);
      });
  return {std::move(queue.receiver), RemoteTracks(std::move(readers))};
}

boost::asio::awaitable<void> read_remote_track(std::string mid,
                                               runtime::QueueReceiver<webrtc::RtpPacket> packets,
                                               runtime::QueueSender<RemotePacket> queue,
                                               const runtime::Clock& clock) {
  // In the body, not the loop's condition: GCC 12 mishandles a co_await there.
  for (;;) {
    auto packet = co_await packets.receive();
    if (!packet) co_return;
    if (packet->payload.size() > kMaxRemotePayload) continue;
    auto offered = queue.try_send(
        RemotePacket{mid, packet->sequence_number, std::move(packet->payload), clock.now()});
    if (!offered && offered.error() == runtime::errc::closed) co_return;
  }
}

}  // namespace qm::voice
