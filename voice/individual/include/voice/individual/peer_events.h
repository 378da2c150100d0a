#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/bounded_queue.h"
#include "runtime/clock.h"
#include "runtime/runtime.h"
#include "runtime/watch.h"
#include "voice/webrtc/peer_connection.h"

namespace qm::voice {

// One received Opus packet on its way from a track reader to the media task.
struct RemotePacket {
  std::string mid;  // at most 32 bytes
  std::uint16_t sequence_number = 0;
  std::vector<std::uint8_t> payload;  // at most 1500 bytes
  // When the reader took it from its track, on the room's clock: what the jitter buffer steers
  // its delay by.
  runtime::Clock::time_point arrival{};
};

inline constexpr std::size_t kMaxTrackReaders = 32;
// Every speaker's packets for 320 ms: the media task takes them only at its ticks, and a tick
// that late is still caught up.
inline constexpr std::size_t kRemotePacketQueue = kMaxTrackReaders * 16;
inline constexpr std::size_t kMaxMidBytes = 32;
inline constexpr std::size_t kMaxRemotePayload = 1500;

// The running readers of one subscriber connection's remote tracks.
class TrackReaders {
 public:
  // The readers run on `runtime` and stamp packets with `clock`, which outlives them.
  TrackReaders(runtime::RuntimeHandle runtime, const runtime::Clock& clock)
      : runtime_(std::move(runtime)), clock_(&clock) {}

  // Starts a reader for an Opus audio track with a mid of at most 32 bytes, unless the record is
  // closed or 32 readers still run. Any refusal just leaves the track unplayed.
  void on_remote_track(webrtc::RemoteTrack track, const runtime::QueueSender<RemotePacket>& queue);
  // No reader starts any more; the running ones are aborted.
  void close();
  [[nodiscard]] std::size_t running();

 private:
  runtime::RuntimeHandle runtime_;
  const runtime::Clock* clock_;
  std::mutex mutex_;
  std::vector<runtime::JoinHandle<void>> readers_;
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

// Installs the remote-track handler that starts one reader per incoming Opus track on `runtime`,
// all feeding one queue of 64 packets stamped with `clock`'s time.
[[nodiscard]] ForwardedPeerEvents forward_peer_events(webrtc::PeerConnection& subscriber,
                                                      const runtime::RuntimeHandle& runtime,
                                                      const runtime::Clock& clock);

// One reader: offers each packet of the track, labelled with `mid` and stamped with the time it
// was read, to the queue; drops payloads over 1500 bytes and what a full queue refuses; ends
// with the track or when the queue closes.
[[nodiscard]] boost::asio::awaitable<void> read_remote_track(
    std::string mid, runtime::QueueReceiver<webrtc::RtpPacket> packets,
    runtime::QueueSender<RemotePacket> queue, const runtime::Clock& clock);

}  // namespace qm::voice
