#pragma once

#include <mutex>

#include "client/src/audio/audio_devices.h"

namespace qm::client::testing {

// Device lists set by the test, or a failure. Thread-safe: the listing runs on the blocking pool.
class FakeAudioDeviceLister final : public AudioDeviceLister {
 public:
  void set_devices(audio::AudioDeviceNames names) {
    std::lock_guard lock(mutex_);
    result_ = std::move(names);
  }
  void fail(std::string text) {
    std::lock_guard lock(mutex_);
    result_ = audio::AudioError::audio_device(std::move(text));
  }

  [[nodiscard]] audio::AudioResult<audio::AudioDeviceNames> list_devices() override {
    std::lock_guard lock(mutex_);
    return result_;
  }

 private:
  std::mutex mutex_;
  audio::AudioResult<audio::AudioDeviceNames> result_ = audio::AudioDeviceNames{};
};

}  // namespace qm::client::testing
