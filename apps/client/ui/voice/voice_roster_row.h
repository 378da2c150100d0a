#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/widgets/avatar.h"
#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/window/list_rows.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/box_layout.h"
#include "ui/model/conditional.h"
#include "ui/model/repeater.h"

// One participant of a voice room in a roster: the face, the nickname, what the room knows of
// them, and a volume chip on everyone else's row.
namespace qm::client {

// What a roster row asks of the list that shows it; the list outlives its rows.
class VoiceRosterRowHost {
 public:
  [[nodiscard]] virtual UiState& ui() const = 0;
  // The width the rows span, tracked.
  [[nodiscard]] virtual float row_width() const = 0;
  // Asks for the volume popup with `entry` as it is now.
  virtual void open_user_volume(const VoiceRosterEntry& entry) = 0;

 protected:
  VoiceRosterRowHost() = default;
  VoiceRosterRowHost(const VoiceRosterRowHost&) = default;
  VoiceRosterRowHost& operator=(const VoiceRosterRowHost&) = default;
  ~VoiceRosterRowHost() = default;
};

// What a row says under the nickname.
[[nodiscard]] std::string voice_roster_state_line(const VoiceRosterEntry& entry);

class VoiceRosterRowSettingsIcon final : public ButtonIcon<VoiceRosterRowSettingsIcon, 28> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "settings";
};

// The chip that opens the participant's volume popup; dimmed for a participant whose stream
// the room mixes in with others, whose volume cannot be set.
class VoiceRosterRowVolume final
    : public ButtonPart<VoiceRosterRowVolume, IconButton<VoiceRosterRowSettingsIcon>> {
 public:
  static constexpr ButtonSize kSize{30, 28};
  using ButtonPart::ButtonPart;
};

class VoiceRosterRow final : public ui::RowComponent<VoiceRosterRow, VoiceRosterEntry> {
 public:
  static constexpr float kHeight = 42;
  static constexpr float kAvatarSide = 27;
  static constexpr float kColumnHeight = 34;
  static constexpr float kInset = 4;
  static constexpr float kSpacing = 7;
  static constexpr float kColumnSpacing = 2;

  explicit VoiceRosterRow(ui::ComponentLinks links);

  ui::EmptyItem root;
  ui::TouchAreaItem touch;
  Avatar avatar;
  ui::EmptyItem column;
  ui::TextItem nickname;
  ui::TextItem state;
  ui::Conditional<VoiceRosterRowVolume> volume{
      [this](VoiceRosterRowVolume& chip) { set_up_chip(chip); }};

  // The row takes the right button: someone else, with a stream of their own, and no dialog
  // open.
  ui::Property<bool> enabled;

  static ui::NodeDecl declare_tree() {
    return ui::item<&VoiceRosterRow::root>(
        ui::item<&VoiceRosterRow::touch>(), Avatar::declare_tree<&VoiceRosterRow::avatar>(),
        ui::item<&VoiceRosterRow::column>(ui::accessible_item<&VoiceRosterRow::nickname>(),
                                          ui::accessible_item<&VoiceRosterRow::state>()),
        ui::dynamic<&VoiceRosterRow::volume>());
  }
  static constexpr auto dynamic_parts() { return ui::DynamicParts<&VoiceRosterRow::volume>{}; }

  // By the list before `init`.
  void attach(VoiceRosterRowHost& host) { host_ = &host; }

  void init() override;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
  static ui::A11yList accessible_parts();

 private:
  void set_up_chip(VoiceRosterRowVolume& chip);
  // Asks the list for the popup with the entry as it is now; nothing once the row has left it.
  void request_volume() const;
  [[nodiscard]] std::vector<ui::SizeLimits> cells(ui::Orientation orientation) const;
  [[nodiscard]] std::vector<ui::SizeLimits> column_cells(ui::Orientation orientation) const;

  VoiceRosterRowHost* host_ = nullptr;
  UiState* ui_ = nullptr;
  // The row's cells; the column's are the nickname and the state line, in order.
  enum RowCell : std::size_t { kAvatarCell, kColumnCell, kChipCell };
  ui::Property<ui::BoxLayout> row_layout_;
  ui::Property<ui::BoxLayout> column_layout_;
};

}  // namespace qm::client
