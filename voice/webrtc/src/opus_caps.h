#pragma once

#include <gst/gst.h>

namespace qm::voice::webrtc {

// The caps of the payloader's output. They must be fixed: webrtcbin silently leaves an
// m-line whose caps are not out of the offer. Payload type 111, Opus declared as 48000/2 as
// SDP always does, a mono stream, in-band FEC, and transport-wide congestion control.
inline constexpr const char* kPublishedRtpCaps =
    "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,"
    "encoding-params=(string)2,minptime=(string)10,useinbandfec=(string)1,stereo=(string)0,"
    "sprop-stereo=(string)0,rtcp-fb-transport-cc=(boolean)true,"
    "extmap-3=(string)\"http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-"
    "01\"";

// What the media task writes into the local track: one 20 ms mono Opus packet per buffer.
inline constexpr const char* kLocalOpusCaps =
    "audio/x-opus,channel-mapping-family=(int)0,channels=(int)1,rate=(int)48000";

// The only codec a connection answers with, whatever payload type the offer gives it.
inline constexpr const char* kAcceptedRtpCaps =
    "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000";

}  // namespace qm::voice::webrtc
