#pragma once

#include <gst/gst.h>

#include <optional>

#include "voice/webrtc/peer_connection.h"

namespace qm::voice::webrtc {

// Links a new source pad of webrtcbin inside `pipeline`: an Opus audio pad to an appsink that
// offers each RTP packet to the returned track's queue, anything else to a fakesink (nullopt).
// Runs on GStreamer's streaming thread and never waits.
[[nodiscard]] std::optional<RemoteTrack> link_remote_pad(GstElement* pipeline, GstPad* pad);

// Ends the packets of every remote track linked in `pipeline`. For a stopped pipeline only.
void end_remote_tracks(GstElement* pipeline);

}  // namespace qm::voice::webrtc
