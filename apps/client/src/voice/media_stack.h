#pragma once

#include <boost/system/result.hpp>
#include <filesystem>
#include <memory>
#include <string>

#include "client/src/voice/media_stack_entry.h"
#include "platform/audio/device_layer.h"
#include "voice/individual/voice_join.h"

namespace qm::client {

// The media modules' file names: the sound devices apart from the peer connections, so that
// listing devices maps no GStreamer.
inline constexpr char kPulseModuleName[] = "quillmoor-pulse.so";
inline constexpr char kWebRtcModuleName[] = "quillmoor-webrtc.so";

// The sound devices and the peer connections, from the media modules loaded at their first use:
// a start that never lists devices or joins voice maps none of PulseAudio and GStreamer. Once
// loaded a module stays for the life of the process (GStreamer's types cannot be unloaded); a
// load that fails is tried again at the next use. Any thread.
class MediaStack {
 public:
  // The modules are looked for in `folder`.
  explicit MediaStack(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // The modules beside the running program.
  [[nodiscard]] static std::shared_ptr<const MediaStack> beside_program();

  // Each call connects anew; a module that cannot be loaded fails as the sound server failing
  // would, with the loader's words.
  [[nodiscard]] platform::audio::HostFactory audio_hosts() const;
  // A module that cannot be loaded fails each connection with WebRtc, naming what is missing.
  [[nodiscard]] voice::PeerConnectionFactory peer_connections(
      runtime::RuntimeHandle runtime, voice::webrtc::WebRtcBinSettings settings = {}) const;

 private:
  [[nodiscard]] static boost::asio::awaitable<
      voice::VoiceResult<std::shared_ptr<voice::webrtc::PeerConnection>>>
  build_peer_connection(MediaStack self, runtime::RuntimeHandle runtime,
                        voice::webrtc::WebRtcBinSettings settings);
  [[nodiscard]] boost::system::result<const MediaStackEntry*, std::string> entry(
      const char* module_name) const;

  std::filesystem::path folder_;
};

}  // namespace qm::client
