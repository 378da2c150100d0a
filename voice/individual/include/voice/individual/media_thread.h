#pragma once

#include "runtime/runtime.h"
#include "voice/voice_error.h"

namespace qm::voice {

// The thread a room's audio clock and its remote-track readers run on, "quillmoor-media": a
// runtime of its own, so that the media ticks never wait behind the worker, HTTP, TLS or
// GStreamer's callbacks, at real-time priority where the system allows it (else a raised one,
// else none). Fails with AudioDevice and the system's text when no thread can be started.
[[nodiscard]] VoiceResult<runtime::Runtime> start_media_thread();

}  // namespace qm::voice
