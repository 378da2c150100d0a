/*
 * Derives the join button's text, usability and dimming from two host-bound flags. The label reads
 * the text back through its parent panel.
 */
#include "client/ui/voice/voice_join_panel.h"

#include <algorithm>

namespace qm::client {

void VoiceJoinPanelNote::init() {
  ButtonLabel::init();
  text.text.set_binding([this] {
    return from_parent<VoiceJoinPanel>([](VoiceJoinPanel& panel) { return panel.text.get(); });
  });
}

void VoiceJoinPanel::set_up(UiState& ui, float width) {
  text.set_binding([this] {
    return std::string(voice_connecting.get() ? "Отменить подключение" : "Присоединиться");
  });
  // While an attempt runs, the button stays usable even when joining is impossible, so the attempt
  // can still be cancelled.
  enabled.set_binding([this] { return voice_connecting.get() || can_join_voice.get(); });
  // The width is clamped: a given width of 40 yields 64.
  ButtonPart::set_up(ui, ButtonSize{std::max(kMinWidth, width), kHeight}, kFilledButtonStyle);
  button.content.condition.set_binding([this] { return !text.get().empty(); });
  button.dimmed.set_binding([this] { return !enabled.get(); });
  button.accessible_label.set_binding([this] { return text.get(); });
}

// Narrower than its place only down to 64; 34 high whatever the label measures.
ui::SizeLimits VoiceJoinPanel::size_limits(ui::Orientation orientation) const {
  if (orientation == ui::Orientation::Vertical) {
    return button.size_limits(orientation);
  }
  ui::SizeLimits limits = ui::normalise_limits(button.row_width_limits.get());
  limits.min = kMinWidth;
  return limits;
}

}  // namespace qm::client
