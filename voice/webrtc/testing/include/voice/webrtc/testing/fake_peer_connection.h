#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "voice/webrtc/peer_connection.h"

namespace qm::voice::webrtc::testing {

struct WrittenSample {
  std::uint64_t frame = 0;
  std::vector<std::uint8_t> packet;
};

// A peer connection whose behaviour a test scripts and whose use it inspects. Every operation
// finishes at once; gathering completes only when the test says so (or at once when set).
// Thread-safe.
class FakePeerConnection final : public PeerConnection {
 public:
  struct Script {
    VoiceResult<std::string> offer = std::string("v=0\r\nfake-offer\r\n");
    VoiceResult<std::string> answer = std::string("v=0\r\nfake-answer\r\n");
    std::optional<VoiceError> set_local_failure{};
    std::optional<VoiceError> set_remote_failure{};
    std::optional<VoiceError> local_track_failure{};
    std::optional<VoiceError> write_failure{};
    // Appended to the applied local description, as gathering would.
    std::string candidates = "a=candidate:1 1 UDP 2015363327 127.0.0.2 40000 typ host\r\n";
    bool gathering_completes_at_once = false;
    bool has_local_description = true;  // false: the description is missing after gathering
  };

  FakePeerConnection();
  explicit FakePeerConnection(Script script);
  ~FakePeerConnection() override;

  // PeerConnection. create_answer fails with WebRtc until a remote offer is applied.
  boost::asio::awaitable<VoiceResult<std::string>> create_offer() override;
  boost::asio::awaitable<VoiceResult<std::string>> create_answer() override;
  boost::asio::awaitable<VoiceResult<void>> set_local_description(SdpType type,
                                                                  std::string sdp) override;
  boost::asio::awaitable<VoiceResult<void>> set_remote_description(SdpType type,
                                                                   std::string sdp) override;
  runtime::OneshotReceiver<GatheringComplete> gathering_complete() override;
  std::optional<std::string> local_description() override;
  runtime::WatchReceiver<ConnectionState> connection_state() override;
  VoiceResult<std::shared_ptr<LocalAudioTrack>> add_local_audio_track() override;
  void set_remote_track_handler(RemoteTrackHandler handler) override;
  boost::asio::awaitable<void> close() override;

  // Script changes take effect for the next operation.
  void set_script(Script script);
  void complete_gathering();
  void set_state(ConnectionState state);
  // The connection lets its state watch go without closing, as a stack that drops its handlers.
  void drop_state_watch();
  // Calls the remote-track handler (on the calling thread) with a new track and returns the
  // track's number. Closing the connection ends the packets of every track.
  std::size_t add_remote_track(std::string kind, std::string mime_type,
                               std::optional<std::string> mid);
  // Offers a packet to a track as the stack would; false when the track's queue refused it.
  bool push_packet(std::size_t track, RtpPacket packet);

  // What was done to the connection, in order: "create_offer", "set_local offer", ...
  [[nodiscard]] std::vector<std::string> calls() const;
  [[nodiscard]] std::optional<std::string> remote_description() const;
  [[nodiscard]] std::vector<WrittenSample> written_samples() const;
  [[nodiscard]] int close_count() const;

  class Track;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qm::voice::webrtc::testing
