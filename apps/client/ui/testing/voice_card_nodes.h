#pragma once

#include <cstdint>
#include <memory>

#include "client/ui/sidebar/sidebar_content.h"

namespace qm::client::testing {

// The join panel's button face and focus item.
inline constexpr std::uint32_t kJoinPanelFace = 1;
inline constexpr std::uint32_t kJoinPanelFocus = 3;
// The hosted bar's microphone, sound and leave buttons.
inline constexpr std::uint32_t kBarMicrophone = 4;
inline constexpr std::uint32_t kBarSound = 8;
inline constexpr std::uint32_t kBarLeave = 12;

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
