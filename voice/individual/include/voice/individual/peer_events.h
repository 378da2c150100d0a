#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/bounded_queue.h"
#include "runtime/clock.h"
#include "runtime/watch.h"
#include "voice/webrtc/peer_connection.h"

namespace qm::voice {

// One received Opus packet on its way from a track reader to the media task.
struct RemotePacket {
  std::string mid;  // at most 32 bytes
  std::uint16_t sequence_number = 0;
  std::vector<std::uint8_t> payload;  // at most 1500 bytes
  // When it came, on the room's clock: what the jitter buffer steers its delay by.
  runtime::Clock::time_point arrival{};
};

inline constexpr std::size_t kMaxTrackReaders = 32;
// Every speaker's packets for 320 ms: the media task takes them only at its ticks, and a tick
// that late is still caught up.
inline constexpr std::size_t kRemotePacketQueue = kMaxTrackReaders * 16;
inline constexpr std::size_t kMaxMidBytes = 32;
inline constexpr std::size_t kMaxRemotePayload = 1500;

// The remote tracks of one subscriber connection, read by the media task at its ticks: packets
// wait in their tracks' queues until then, so none wakes a thread on its own.
class TrackReaders {
 public:
  // Packets the connection could not stamp are stamped with `clock`, which outlives the record.
  explicit TrackReaders(const runtime::Clock& clock) : clock_(&clock) {}

  // Reads an Opus audio track with a mid of at most 32 bytes into `queue`, unless the record is
  // closed or 32 tracks are still read. Any refusal just leaves the track unplayed.
  void on_remote_track(webrtc::RemoteTrack track, const runtime::QueueSender<RemotePacket>& queue);
  // Offers every packet that has come on each track, labelled with its mid, to the track's queue;
  // drops payloads over 1500 bytes and what a full queue refuses. A track is no longer read once
  // it ends or its queue closes.
  void read_arrived();
  // No track is read any more.
  void close();
  // How many tracks are still read.
  [[nodiscard]] std::size_t running();

 private:
  struct Reader {
    std::string mid;
    runtime::QueueReceiver<webrtc::RtpPacket> packets;
    runtime::QueueSender<RemotePacket> queue;
  };

  // Whether the reader goes on.
  bool read(Reader& reader) const;

  const runtime::Clock* clock_;
  std::mutex mutex_;
  std::vector<Reader> readers_;
  bool closed_ = false;
};

// The room's hold on a TrackReaders record: letting it go closes the record.
class RemoteTracks {
 public:
  explicit RemoteTracks(std::shared_ptr<TrackReaders> readers) : readers_(std::move(readers)) {}
  RemoteTracks(RemoteTracks&&) noexcept = default;
  RemoteTracks& operator=(RemoteTracks&& other) noexcept;
  ~RemoteTracks();

  [[nodiscard]] const std::shared_ptr<TrackReaders>& readers() const noexcept { return readers_; }

 private:
  std::shared_ptr<TrackReaders> readers_;
};

// The connection's state as a watch: new at first, closed when the connection lets its state
// handler go.
[[nodiscard]] runtime::WatchReceiver<webrtc::ConnectionState> register_peer_handler(
    webrtc::PeerConnection& connection);

struct ForwardedPeerEvents {
  runtime::QueueReceiver<RemotePacket> packets;  // ends when the connection drops its handler
  RemoteTracks remote_tracks;
};

// Installs the remote-track handler that hands each incoming Opus track to the returned record,
// whose tracks all feed one queue.
[[nodiscard]] ForwardedPeerEvents forward_peer_events(webrtc::PeerConnection& subscriber,
                                                      const runtime::Clock& clock);

}  // namespace qm::voice
