#pragma once

#include <gst/gst.h>

namespace qm::voice::webrtc {

// Makes webrtcbin's RTP bin pass received packets straight on to webrtcbin's source pads instead
// of through a jitter buffer of its own. False when webrtcbin holds no RTP bin or the stand-in
// cannot be made.
[[nodiscard]] bool pass_received_packets_straight(GstElement* webrtcbin);

}  // namespace qm::voice::webrtc
