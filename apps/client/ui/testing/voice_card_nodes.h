#pragma once

#include <cstdint>
#include <memory>

#include "client/ui/sidebar/sidebar_content.h"

namespace qm::client::testing {

// The join panel's button face and focus item.
inline std::uint32_t join_panel_face() { return ui::accessible_node_of<&VoiceJoinPanel::button>(); }
inline std::uint32_t join_panel_focus() {
  return ui::node_of<&VoiceJoinPanel::button, &ButtonCore::focus>();
}
// The hosted bar's microphone, sound and leave buttons.
inline std::uint32_t bar_microphone() {
  return ui::accessible_node_of<&VoiceControlBar::microphone>();
}
inline std::uint32_t bar_sound() { return ui::accessible_node_of<&VoiceControlBar::sound>(); }
inline std::uint32_t bar_leave() { return ui::accessible_node_of<&VoiceControlBar::leave>(); }

// The rows of the voice card in `column` as it shows them now: null while a row is absent.
inline std::shared_ptr<VoiceJoinPanel> join_panel(SidebarContent& column) {
  return column.join_panel.instance();
}
inline std::shared_ptr<VoiceControlBar> voice_bar(SidebarContent& column) {
  return column.voice_bar.instance();
}
inline std::shared_ptr<VoiceMicStatusText> microphone_status(SidebarContent& column) {
  return column.microphone_status.instance();
}

}  // namespace qm::client::testing
