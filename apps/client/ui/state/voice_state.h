#pragma once

#include <string>

#include "client/ui/window/list_rows.h"
#include "ui/property/callback.h"
#include "ui/property/property.h"

namespace qm::client {

// The voice room of the channel shown and the user's own microphone and sound. UI thread only.
struct VoiceState {
  VoiceState() = default;
  VoiceState(const VoiceState&) = delete;
  VoiceState& operator=(const VoiceState&) = delete;

  ui::Property<bool> voice_connected{false};
  ui::Property<bool> voice_connecting{false};
  ui::Property<float> voice_level{0.0f};
  ui::Property<RowModel<VoiceRosterEntry>> voice_roster;
  ui::Property<std::string> voice_status{"Голос подключается по запросу"};
  ui::Property<bool> muted{false};
  ui::Property<bool> sound_off{false};

  ui::Callback<void()> toggle_voice;
  ui::Callback<void()> toggle_mute;
  ui::Callback<void()> toggle_sound;
  ui::Callback<void(std::string, float)> user_volume_changed;
};

}  // namespace qm::client
