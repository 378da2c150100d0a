#pragma once

#include <string>

#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/size_limits.h"
#include "ui/property/property.h"

namespace qm::client {

// The join button's label: the panel's text, centred at its measured width.
class VoiceJoinPanelNote final : public ButtonLabel<VoiceJoinPanelNote> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr ButtonLabelStyle kLabelStyle{.font_weight = 600};
  void init() override;
};

// The voice card's button while the user is out of the room: joins the current channel's
// room, or cancels the attempt under way. A cancel must always be possible, so a running
// attempt keeps the button usable whatever else holds joining back. The press only asks;
// the text changes when the core reports the new state. UI thread only.
class VoiceJoinPanel final : public ButtonPart<VoiceJoinPanel, IconButton<VoiceJoinPanelNote>> {
 public:
  static constexpr float kHeight = 34;
  static constexpr float kMinWidth = 64;
  using ButtonPart::ButtonPart;

  // Bound by the host: an attempt runs or a retry waits; joining is possible.
  ui::Property<bool> voice_connecting;
  ui::Property<bool> can_join_voice;

  ui::Property<std::string> text;
  // Not dimmed; `button.enabled` is this with no dialog open.
  ui::Property<bool> enabled;

  // From the host's part set-up, before the panel's first refresh; `ui` outlives the panel.
  void set_up(UiState& ui, float width);

  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
};

}  // namespace qm::client
