#pragma once

#include <gst/gst.h>

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <string>

#include "voice/voice_error.h"

namespace qm::voice::webrtc::gst {

// Emits one of webrtcbin's promise-taking action signals through `emit` and waits for the
// reply without blocking a thread: the reply is handed over from GStreamer's thread. With
// `description_field` ("offer", "answer") the result is that description's SDP text, otherwise
// empty. A reply carrying an error, or a promise that is interrupted or dropped, gives WebRtc.
[[nodiscard]] boost::asio::awaitable<VoiceResult<std::string>> await_promise(
    const std::function<void(GstPromise*)>& emit, const char* description_field = nullptr);

}  // namespace qm::voice::webrtc::gst
