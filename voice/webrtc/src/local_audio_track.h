#pragma once

#include <gst/gst.h>

#include <memory>

#include "voice/webrtc/peer_connection.h"

namespace qm::voice::webrtc {

// Adds appsrc → rtpopuspay → capsfilter to `pipeline`, links it to a new sink pad of `webrtcbin`
// with a send-only transceiver, and returns the track that feeds the appsrc.
[[nodiscard]] VoiceResult<std::shared_ptr<LocalAudioTrack>> add_local_audio_chain(
    GstElement* pipeline, GstElement* webrtcbin);

}  // namespace qm::voice::webrtc
