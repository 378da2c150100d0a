#pragma once

#include <string>

#include "client/ui/window/list_rows.h"
#include "ui/property/callback.h"
#include "ui/property/property.h"

namespace qm::client {

// What the settings page shows and edits: the fields, the audio devices and the microphone
// test, motion, updates. UI thread only.
struct SettingsState {
  static constexpr char kDefaultDevice[] = "По умолчанию";

  SettingsState() {
    // The device lists show one placeholder row until the first real list replaces the binding.
    const auto default_device_list = [] { return make_row_model<std::string>({kDefaultDevice}); };
    input_devices.set_binding(default_device_list);
    output_devices.set_binding(default_device_list);
  }
  SettingsState(const SettingsState&) = delete;
  SettingsState& operator=(const SettingsState&) = delete;

  ui::Property<std::string> app_version;
  ui::Property<std::string> nickname_edit;
  ui::Property<std::string> server_edit;
  ui::Property<RowModel<std::string>> input_devices;
  ui::Property<RowModel<std::string>> output_devices;
  ui::Property<std::string> input_device{kDefaultDevice};
  ui::Property<std::string> output_device{kDefaultDevice};
  ui::Property<bool> microphone_test_running{false};
  ui::Property<std::string> microphone_test_status{"Запишите 5 секунд и послушайте свой голос."};
  ui::Property<float> microphone_volume{100.0f};
  ui::Property<bool> reduce_motion{false};
  ui::Property<bool> update_busy{false};

  ui::Callback<void(std::string, std::string)> apply_audio_devices;
  ui::Callback<void()> cancel_microphone_test;
  ui::Callback<void()> check_for_updates;
  ui::Callback<void(float)> microphone_volume_changed;
  ui::Callback<void(bool)> reduce_motion_changed;
  ui::Callback<void()> refresh_devices;
  ui::Callback<void()> start_microphone_test;
};

}  // namespace qm::client
