/*
 * Passes the media stack's audio hosts to `audio::list_audio_devices` and returns its result
 * unchanged.
 */
#include "client/src/audio/pulse_audio_device_lister.h"

namespace qm::client {

audio::AudioResult<audio::AudioDeviceNames> PulseAudioDeviceLister::list_devices() {
  return audio::list_audio_devices(media_->audio_hosts());
}

}  // namespace qm::client
