/*
 * Lists audio device names by handing the PulseAudio host connector to the shared voice lister.
 */
#include "pulse_audio_device_lister.h"

#include "platform/audio/pulse_host.h"

namespace qm::client {

voice::VoiceResult<AudioDeviceNames> PulseAudioDeviceLister::list_devices() {
  return voice::list_audio_devices(platform::audio::connect_pulse_host);
}

}  // namespace qm::client
