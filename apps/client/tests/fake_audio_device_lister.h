#pragma once

#include <mutex>

#include "audio_devices.h"

namespace qm::client::testing {

// Device lists set by the test, or a failure. Thread-safe: the listing runs on the blocking pool.
class FakeAudioDeviceLister final : public AudioDeviceLister {
 public:
  void set_devices(AudioDeviceNames names) {
    std::lock_guard lock(mutex_);
    result_ = std::move(names);
  }
  void fail(std::string text) {
    std::lock_guard lock(mutex_);
    result_ = voice::VoiceError::audio_device(std::move(text));
  }

  [[nodiscard]] voice::VoiceResult<AudioDeviceNames> list_devices() override {
    std::lock_guard lock(mutex_);
    return result_;
  }

 private:
  std::mutex mutex_;
  voice::VoiceResult<AudioDeviceNames> result_ = AudioDeviceNames{};
};

}  // namespace qm::client::testing
