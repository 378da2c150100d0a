/*
 * Lays out the voice control bar's three buttons in one row and wires them to the host. `set_up`
 * derives the two icon names from the host-bound `muted` and `sound_off`, then initialises each
 * button and binds its visibility, active look, accessible label and click forwarding. It then
 * ties each button's x and width to one cell of `row_layout`, which is solved from `row_cells`
 * against the root's width. `size_limits` reports the same cells, so what the host measures is
 * what the row later solves. The icon classes read their names back from the bar through their
 * parent.
 */
#include "client/ui/voice/voice_control_bar.h"

#include <algorithm>

#include "client/ui/widgets/icon_labels.h"
#include "ui/layout/box_layout.h"

namespace qm::client {
namespace {

using B = VoiceControlBar;

// The leave button is never narrower than this, whatever its label measures.
constexpr float kLeaveMinWidth = 64;
// The icon buttons' smallest width: their content row, 9 + 20 + 9.
constexpr float kIconButtonMinWidth = 38;

// Pink on a dark red face; no pressed colour of its own, so a press keeps the hover.
constexpr ButtonStyle kLeaveButtonStyle = kDangerButtonStyle;

}  // namespace

void VoiceControlFirstIcon::init() {
  ButtonIcon::init();
  // The lookup goes through the enclosing bar, so the icon follows `first_icon_name` and changes
  // whenever that binding recomputes from `muted`.
  icon.icon_name.set_binding([this] {
    return from_parent<VoiceControlBar>([](B& bar) { return bar.first_icon_name.get(); });
  });
}

void VoiceControlSecondIcon::init() {
  ButtonIcon::init();
  icon.icon_name.set_binding([this] {
    return from_parent<VoiceControlBar>([](B& bar) { return bar.second_icon_name.get(); });
  });
}

ui::NodeDecl VoiceControlBar::declare_tree() {
  return ui::item<&B::root>(IconButton<VoiceControlFirstIcon>::declare_tree<&B::microphone>(),
                            IconButton<VoiceControlSecondIcon>::declare_tree<&B::sound>(),
                            IconButton<VoiceControlLeaveLabel>::declare_tree<&B::leave>());
}

ui::A11yList VoiceControlBar::accessible_parts() {
  return ui::accessible(ui::a11y<&B::microphone>(), ui::a11y<&B::sound>(), ui::a11y<&B::leave>());
}

void VoiceControlBar::set_up(UiState& ui) {
  // `muted` true gives "mic-off" and false gives "mic"; the host's flags drive the icons only
  // through these two bindings.
  first_icon_name.set_binding([this] { return std::string(muted.get() ? "mic-off" : "mic"); });
  second_icon_name.set_binding(
      [this] { return std::string(sound_off.get() ? "sound-off" : "headphones"); });

  // The row decides the widths; the size given here is only the buttons' height.
  microphone.init(*this, ui, {kIconButtonMinWidth, kButtonHeight});
  sound.init(*this, ui, {kIconButtonMinWidth, kButtonHeight});
  leave.init(*this, ui, {kLeaveMinWidth, kButtonHeight}, kLeaveButtonStyle);

  // The content shows only for a non-empty icon name; each binding above returns a non-empty
  // literal.
  microphone.content.condition.set_binding([this] { return !first_icon_name.get().empty(); });
  sound.content.condition.set_binding([this] { return !second_icon_name.get().empty(); });
  microphone.active.set_binding([this] { return muted.get(); });
  sound.active.set_binding([this] { return sound_off.get(); });
  // The spoken label comes from the current icon name, so it flips together with the picture.
  microphone.accessible_label.set_binding(
      [this] { return std::string(icon_label(first_icon_name.get())); });
  sound.accessible_label.set_binding(
      [this] { return std::string(icon_label(second_icon_name.get())); });
  leave.accessible_label.set(std::string(VoiceControlLeaveLabel::kText));
  // A press only calls the host's callback; nothing here changes, so the icon stays until the
  // host's bound flag changes.
  microphone.clicked.set_handler([this] { toggle_mute.call(); });
  sound.clicked.set_handler([this] { toggle_sound.call(); });
  leave.clicked.set_handler([this] { toggle_voice.call(); });

  root.height.set(kHeight);
  // Re-solved whenever the root's width or a cell's limits read by `row_cells` change.
  row_layout.set_binding([this] {
    const std::vector<ui::SizeLimits> cells = row_cells();
    return ui::solve_box(
        ui::BoxRequest{.length = root.width.get(), .spacing = kSpacing, .cells = cells});
  });
  place(microphone, kMicrophoneCell);
  place(sound, kSoundCell);
  place(leave, kLeaveCell);
}

// Both icon buttons share what the leave button leaves over; the leave button keeps the
// width of its label.
std::vector<ui::SizeLimits> VoiceControlBar::row_cells() const {
  // An icon cell keeps its button's own minimum and preferred width, grows without bound, and
  // shares leftover width equally with the other icon cell.
  const auto icon_cell = [](const ButtonCore& button) {
    ui::SizeLimits cell = ui::normalise_limits(button.row_width_limits.get());
    cell.max = ui::kMaxLength;
    cell.stretch = 1;
    return cell;
  };
  // A label that prefers 50 gets min and preferred 64; one that prefers 80 keeps 80 with min 64.
  // Stretch 0 means it never takes leftover width.
  ui::SizeLimits leave_cell = ui::normalise_limits(leave.row_width_limits.get());
  leave_cell.max = ui::kMaxLength;
  leave_cell.min = kLeaveMinWidth;
  leave_cell.preferred = std::max(kLeaveMinWidth, leave_cell.preferred);
  leave_cell.stretch = 0;
  return {icon_cell(microphone), icon_cell(sound), leave_cell};
}

void VoiceControlBar::place(ButtonCore& button, RowCell cell) {
  // Cells are read by index, so the `RowCell` values must match the order `row_cells` returns.
  button.root.x.set_binding([this, cell] { return row_layout.get().cell(cell).position; });
  button.root.width.set_binding([this, cell] { return row_layout.get().cell(cell).size; });
}

ui::SizeLimits VoiceControlBar::size_limits(ui::Orientation orientation) const {
  if (orientation == ui::Orientation::Vertical) {
    // The bar reports 32 even though its buttons are 34 high.
    return ui::fixed_limits(kHeight);
  }
  const std::vector<ui::SizeLimits> cells = row_cells();
  // Uses the same cells and 5 px spacing as the row layout, so the bar's measured width agrees
  // with its solved width.
  return ui::box_limits(cells, kSpacing, 0, 0, ui::BoxAlignment::Stretch);
}

}  // namespace qm::client
