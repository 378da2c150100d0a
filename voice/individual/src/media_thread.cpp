/*
 * Starts the dedicated media runtime, asking for realtime priority and ignoring a refusal; a
 * failed start becomes an audio-device error.
 */
#include "voice/individual/media_thread.h"

#include "platform/thread_priority.h"

namespace qm::voice {

VoiceResult<runtime::Runtime> start_media_thread() {
  auto started = runtime::Runtime::create_dedicated(
      "quillmoor-media", [] { static_cast<void>(platform::request_realtime()); });
  if (!started) return VoiceError::audio_device(started.error().message());
  return std::move(*started);
}

}  // namespace qm::voice
