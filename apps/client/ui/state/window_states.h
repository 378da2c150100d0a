#pragma once

#include <string>

#include "client/ui/state/account_state.h"
#include "client/ui/state/channel_state.h"
#include "client/ui/state/connection_state.h"
#include "client/ui/state/dialog_state.h"
#include "client/ui/state/onboarding_state.h"
#include "client/ui/state/settings_state.h"
#include "client/ui/state/voice_state.h"
#include "client/ui/window/ui_state.h"
#include "ui/property/property.h"
#include "ui/widgets/about_panel.h"

namespace qm::client {

// What the main window hands down to the screens it builds; each screen keeps the areas it
// needs. The window owns every area and drops its screens before them. UI thread only.
struct WindowStates {
  UiState& ui;
  // The window's size as the screens lay out.
  ui::Property<float>& window_width;
  ui::Property<float>& window_height;
  ConnectionState& connection;
  ChannelState& channel;
  AccountState& account;
  VoiceState& voice;
  DialogState& dialogs;
  SettingsState& settings;
  OnboardingState& onboarding;
  // What the settings page's about panel says of the toolkit.
  ui::ToolkitCredits& toolkit_credits;

  // Each dialog opens with its own fields fresh and no status left from the last one.
  void open_create_channel_dialog() const;
  void open_invite_dialog() const;
  void open_user_volume_dialog(const std::string& user_id, const std::string& display_name,
                               int volume) const;
  void open_settings_dialog() const;
};

}  // namespace qm::client
