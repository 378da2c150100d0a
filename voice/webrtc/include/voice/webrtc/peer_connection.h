#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/bounded_queue.h"
#include "runtime/oneshot.h"
#include "runtime/watch.h"
#include "voice/voice_error.h"

namespace qm::voice::webrtc {

enum class SdpType { offer, answer };

// A peer connection's state, with the codes the room logic keys on.
enum class ConnectionState : std::uint8_t {
  unspecified = 0,
  new_ = 1,  // built, nothing negotiated yet
  connecting = 2,
  connected = 3,
  disconnected = 4,
  failed = 5,
  closed = 6,
};

// Given once ICE gathering is complete; the sender going away means the same: go on.
struct GatheringComplete {};

// One received RTP packet of a remote track.
struct RtpPacket {
  std::uint16_t sequence_number = 0;
  std::uint32_t timestamp = 0;  // in the codec's clock: 48 kHz for Opus
  std::vector<std::uint8_t> payload;
  // When the connection took it from the network, on the steady clock; unset when it cannot say.
  std::chrono::steady_clock::time_point arrival{};
};

// How many packets a remote track holds for its reader before newer ones are dropped.
inline constexpr std::size_t kRemoteTrackQueuePackets = 64;

// A track the remote side sends. Its packets end (the queue closes) when the connection closes.
struct RemoteTrack {
  std::string kind;                // "audio", "video"
  std::string mime_type;           // "audio/OPUS": kind and encoding name as the SDP gives it
  std::optional<std::string> mid;  // of the transceiver that receives it
  runtime::QueueReceiver<RtpPacket> packets;
};

// Called on a runtime thread for each new remote track.
using RemoteTrackHandler = std::function<void(RemoteTrack)>;

// The local Opus track of a publishing connection. Any thread may write; writes never wait.
class LocalAudioTrack {
 public:
  static constexpr std::chrono::milliseconds kSampleDuration{20};

  virtual ~LocalAudioTrack() = default;

  // One encoded 20 ms Opus packet, the stream's frame number `frame`; its time stamp is
  // frame × 20 ms, so frames sent one after another carry time stamps 960 apart however late
  // they were written. Until the connection has negotiated a sender the write succeeds and
  // nothing is sent.
  [[nodiscard]] virtual VoiceResult<void> write_sample(std::uint64_t frame,
                                                       std::span<const std::uint8_t> packet) = 0;
};

// One WebRTC peer connection: SDP offers and answers with all candidates in them (no trickle),
// one Opus codec. Held by a shared handle; every operation may run on any runtime task and
// awaitable ones suspend only that task.
class PeerConnection {
 public:
  virtual ~PeerConnection() = default;

  // A new description, not yet applied.
  [[nodiscard]] virtual boost::asio::awaitable<VoiceResult<std::string>> create_offer() = 0;
  // Fails with WebRtc when no remote offer has been applied.
  [[nodiscard]] virtual boost::asio::awaitable<VoiceResult<std::string>> create_answer() = 0;
  [[nodiscard]] virtual boost::asio::awaitable<VoiceResult<void>> set_local_description(
      SdpType type, std::string sdp) = 0;
  [[nodiscard]] virtual boost::asio::awaitable<VoiceResult<void>> set_remote_description(
      SdpType type, std::string sdp) = 0;

  // Taken before the local description is applied, so that a gathering that ends at once is
  // never missed; given at once when gathering is already complete.
  [[nodiscard]] virtual runtime::OneshotReceiver<GatheringComplete> gathering_complete() = 0;
  // The pending local description, else the current one, with the candidates gathered so far.
  [[nodiscard]] virtual std::optional<std::string> local_description() = 0;

  // Starts at new; closed (6) is the last value, after which the watch closes.
  [[nodiscard]] virtual runtime::WatchReceiver<ConnectionState> connection_state() = 0;

  // Adds the one sending Opus track; its transceiver is send-only.
  [[nodiscard]] virtual VoiceResult<std::shared_ptr<LocalAudioTrack>> add_local_audio_track() = 0;
  // Replaces the handler; tracks that arrived before a handler was set are dropped.
  virtual void set_remote_track_handler(RemoteTrackHandler handler) = 0;

  // Stops all media and publishes closed. Safe to repeat: a later call waits for the first.
  [[nodiscard]] virtual boost::asio::awaitable<void> close() = 0;
};

}  // namespace qm::voice::webrtc
