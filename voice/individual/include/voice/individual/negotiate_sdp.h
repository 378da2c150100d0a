#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "runtime/clock.h"
#include "voice/voice_error.h"
#include "voice/webrtc/peer_connection.h"

namespace qm::voice {

// How long ICE gathering may take once the local description is applied.
inline constexpr std::chrono::seconds kGatheringLimit{15};

// The local half of one exchange: creates an offer (`offer`) or an answer, applies it, waits for
// ICE gathering and returns the local description's SDP with every candidate in it. Fails with
// the stack's WebRtc error, Timeout, or Server "SDP недоступен".
[[nodiscard]] boost::asio::awaitable<VoiceResult<std::string>> negotiate_sdp(
    std::shared_ptr<webrtc::PeerConnection> connection, bool offer, const runtime::Clock& clock);

}  // namespace qm::voice
