// The peer-connection module: webrtcbin on GStreamer, built as a shared object of its own and
// loaded by the program at the first voice join. What else it uses (the runtime, the error types,
// Asio) it takes from the program that loads it.
#include <utility>

#include "client/src/voice/media_stack_entry.h"

extern "C" __attribute__((visibility("default"))) const qm::client::MediaStackEntry*
quillmoor_media_stack() {
  static const qm::client::MediaStackEntry entry{
      .build_peer_connection = [](qm::runtime::RuntimeHandle runtime,
                                  qm::voice::webrtc::WebRtcBinSettings settings) {
        return qm::voice::webrtc::build_webrtcbin_connection(std::move(runtime),
                                                             std::move(settings));
      }};
  return &entry;
}
