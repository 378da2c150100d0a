// The media module: built as a shared object of its own and loaded by the program at the first
// device listing, microphone test or voice join. Everything else it uses (the runtime, the error
// types, Asio) it takes from the program that loads it.
#include "client/src/voice/media_stack_entry.h"
#include "platform/audio/pulse_host.h"

namespace {

qm::client::MediaStackEntry make_entry() {
  qm::client::MediaStackEntry entry;
  entry.connect_audio_host = &qm::platform::audio::connect_pulse_host;
  entry.build_peer_connection = [](qm::runtime::RuntimeHandle runtime,
                                   qm::voice::webrtc::WebRtcBinSettings settings) {
    return qm::voice::webrtc::build_webrtcbin_connection(std::move(runtime), std::move(settings));
  };
  return entry;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const qm::client::MediaStackEntry*
quillmoor_media_stack() {
  static const qm::client::MediaStackEntry entry = make_entry();
  return &entry;
}
