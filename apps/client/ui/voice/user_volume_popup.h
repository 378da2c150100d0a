#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/state/window_states.h"
#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/size_limits.h"
#include "ui/model/component.h"
#include "ui/model/items.h"
#include "ui/property/property.h"
#include "ui/widgets/slider.h"

namespace qm::client {

class UserVolumeMuteLabel final : public ButtonLabel<UserVolumeMuteLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Выключить звук";
};

class UserVolumeResetLabel final : public ButtonLabel<UserVolumeResetLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Вернуть 100%";
};

// The content of the per-user volume dialog: the participant's name, the read-out, a slider
// from 0 to 200 and two shortcuts (mute, back to 100). It owns no volume of its own: every
// control writes the window's `user_volume_value`, whose tracker reports the change to the
// core. Hosted in the workspace's dialog frame, which sets its x, width, y and height.
// UI thread only.
class UserVolumePopup final : public ui::ComponentOf<UserVolumePopup> {
 public:
  using ComponentOf::ComponentOf;

  static constexpr float kWidth = 410;
  static constexpr float kSliderMaximum = 200;

  // The main column, the range-label row and the button row.
  ui::Property<ui::BoxLayout> column_layout;
  ui::Property<ui::BoxLayout> range_layout;
  ui::Property<ui::BoxLayout> button_layout;

  // In tree order.
  ui::EmptyItem root;
  ui::TextItem title;
  ui::TextItem explanation;
  ui::TextItem readout;
  ui::Slider slider;
  ui::EmptyItem range_row;
  ui::EmptyItem button_row;
  ui::TextItem status;
  ui::TextItem range_start;
  ui::EmptyItem range_gap;
  ui::TextItem range_end;
  IconButton<UserVolumeMuteLabel> mute_button;
  IconButton<UserVolumeResetLabel> reset_button;

  static ui::NodeDecl declare_tree();
  static constexpr auto dynamic_parts() {
    return IconButton<UserVolumeMuteLabel>::dynamic_parts<&UserVolumePopup::mute_button>() +
           IconButton<UserVolumeResetLabel>::dynamic_parts<&UserVolumePopup::reset_button>();
  }

  // The window state it reads and writes; the workspace hands it over before init.
  void attach(const WindowStates& states) {
    dialogs_ = &states.dialogs;
    ui_ = &states.ui;
  }
  void init() override;

  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
  static ui::A11yList accessible_parts();

 private:
  // Sets the volume the window reports.
  void set_volume(float volume) const;

  void init_texts();
  void init_layout();
  void init_buttons();
  [[nodiscard]] std::array<ui::SizeLimits, 7> column_cells(ui::Orientation orientation) const;

  DialogState* dialogs_ = nullptr;
  UiState* ui_ = nullptr;
};

// The read-out of a volume: rounded half away from zero, then "%".
[[nodiscard]] std::string volume_readout(float volume);

}  // namespace qm::client
