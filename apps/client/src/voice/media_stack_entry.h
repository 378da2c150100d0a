#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>

#include "platform/audio/device_layer.h"
#include "runtime/runtime.h"
#include "voice/voice_error.h"
#include "voice/webrtc/peer_connection.h"
#include "voice/webrtc/webrtcbin_connection.h"

namespace qm::client {

// Raised whenever the table below changes, so that a program never calls into a module built
// from other sources.
inline constexpr std::uint32_t kMediaStackVersion = 1;

// What a media module hands the program: the entry point whose libraries (PulseAudio, or
// GStreamer and its WebRTC elements) come with the module rather than with the program. The
// sound-device module fills `connect_audio_host`, the peer-connection module
// `build_peer_connection`.
struct MediaStackEntry {
  std::uint32_t version = kMediaStackVersion;
  platform::audio::LayerResult<std::unique_ptr<platform::audio::Host>> (*connect_audio_host)() =
      nullptr;
  boost::asio::awaitable<voice::VoiceResult<std::shared_ptr<voice::webrtc::PeerConnection>>> (
      *build_peer_connection)(runtime::RuntimeHandle runtime,
                              voice::webrtc::WebRtcBinSettings settings) = nullptr;
};

// The one symbol each module exports.
inline constexpr char kMediaStackSymbol[] = "quillmoor_media_stack";

}  // namespace qm::client
