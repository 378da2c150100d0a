// The sound-device module: the PulseAudio backend, built as a shared object of its own and loaded
// by the program at the first device listing, microphone test or voice join. What else it uses
// it takes from the program that loads it.
#include "client/src/voice/media_stack_entry.h"
#include "platform/audio/pulse_host.h"

extern "C" __attribute__((visibility("default"))) const qm::client::MediaStackEntry*
quillmoor_media_stack() {
  static const qm::client::MediaStackEntry entry{.connect_audio_host =
                                                     &qm::platform::audio::connect_pulse_host};
  return &entry;
}
