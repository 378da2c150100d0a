#include "client/src/audio/pulse_audio_device_lister.h"

#include "platform/audio/pulse_host.h"

namespace qm::client {

audio::AudioResult<audio::AudioDeviceNames> PulseAudioDeviceLister::list_devices() {
  return audio::list_audio_devices(platform::audio::connect_pulse_host);
}

}  // namespace qm::client
