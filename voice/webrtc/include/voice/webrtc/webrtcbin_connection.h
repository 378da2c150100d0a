#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>

#include "runtime/runtime.h"
#include "voice/webrtc/peer_connection.h"

namespace qm::voice::webrtc {

struct WebRtcBinSettings {
  // Tests only: gather candidates on this one address instead of every interface's. The
  // product never sets it.
  std::optional<std::string> test_local_address{};
};

// A connection on its own GStreamer webrtcbin pipeline, PLAYING when returned: bundled media,
// no STUN or TURN, UDP host candidates only. GStreamer's callbacks are handed to `runtime`,
// which must outlive the connection's use. Fails with WebRtc (naming a missing element).
[[nodiscard]] boost::asio::awaitable<VoiceResult<std::shared_ptr<PeerConnection>>>
build_webrtcbin_connection(runtime::RuntimeHandle runtime, WebRtcBinSettings settings = {});

}  // namespace qm::voice::webrtc
