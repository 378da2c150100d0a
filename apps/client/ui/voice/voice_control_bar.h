#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/size_limits.h"
#include "ui/model/component.h"
#include "ui/model/items.h"
#include "ui/property/callback.h"
#include "ui/property/property.h"

namespace qm::client {

class VoiceControlBar;

// The microphone button's icon: its name is the bar's, so it follows the mute state.
class VoiceControlFirstIcon final : public ButtonIcon<VoiceControlFirstIcon, 34> {
 public:
  using ButtonIcon::ButtonIcon;
  void init() override;
};

// The sound button's icon, following the sound state.
class VoiceControlSecondIcon final : public ButtonIcon<VoiceControlSecondIcon, 34> {
 public:
  using ButtonIcon::ButtonIcon;
  void init() override;
};

class VoiceControlLeaveLabel final : public ButtonLabel<VoiceControlLeaveLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Выйти";
  static constexpr ButtonLabelStyle kLabelStyle = kDangerLabelStyle;
};

// The three buttons of a live voice connection: microphone, sound and leave. The bar only
// shows the states its host binds and raises the callbacks its host forwards; a press never
// changes an icon, the core's report of the new state does. Its host places it and sets its
// width; it is 32 high and its 34-high buttons reach 2 px below it. UI thread only.
class VoiceControlBar final : public ui::ComponentOf<VoiceControlBar> {
 public:
  using ComponentOf::ComponentOf;

  static constexpr float kHeight = 32;
  static constexpr float kButtonHeight = 34;
  static constexpr float kSpacing = 5;

  // Bound by the host.
  ui::Property<bool> muted{false};
  ui::Property<bool> sound_off{false};
  // Forwarded by the host.
  ui::Callback<void()> toggle_mute;
  ui::Callback<void()> toggle_sound;
  ui::Callback<void()> toggle_voice;

  // Derived from the inputs; the icons read them.
  ui::Property<std::string> first_icon_name;
  ui::Property<std::string> second_icon_name;
  // The three buttons' positions and widths along the bar.
  ui::Property<ui::BoxLayout> row_layout;

  // In tree order.
  ui::EmptyItem root;
  IconButton<VoiceControlFirstIcon> microphone;
  IconButton<VoiceControlSecondIcon> sound;
  IconButton<VoiceControlLeaveLabel> leave;

  static ui::NodeDecl declare_tree();
  static constexpr auto dynamic_parts() {
    return IconButton<VoiceControlFirstIcon>::dynamic_parts<&VoiceControlBar::microphone>() +
           IconButton<VoiceControlSecondIcon>::dynamic_parts<&VoiceControlBar::sound>() +
           IconButton<VoiceControlLeaveLabel>::dynamic_parts<&VoiceControlBar::leave>();
  }

  // From the host's part set-up, before the bar's first refresh; `ui` outlives the bar.
  void set_up(UiState& ui);

  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
  static ui::A11yList accessible_parts();

 private:
  // In the order of `row_cells`.
  enum RowCell : std::size_t { kMicrophoneCell, kSoundCell, kLeaveCell };
  [[nodiscard]] std::vector<ui::SizeLimits> row_cells() const;
  void place(ButtonCore& button, RowCell cell);
};

}  // namespace qm::client
