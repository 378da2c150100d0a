/*
 * Builds one voice-room roster row: an avatar, the nickname over a state line, and a volume chip
 * on every row but the signed-in user's own. `init` wires everything as property bindings.
 * `row_layout_` splits the row's width between the avatar, the text column and the chip, if one is
 * built. `column_layout_` stacks the nickname and the state line inside a fixed 34-px column. A
 * right-button release on the row or the chip, or any click of the chip, reaches the host through
 * `request_volume`. The host must be attached before `init`.
 */
#include "client/ui/voice/voice_roster_row.h"

#include <algorithm>

#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

// The right button let go inside `area`: a release goes to the area that took the press,
// wherever the pointer has gone since.
bool right_release_inside(const ui::TouchAreaItem& area, const ui::PointerEvent& event) {
  // Only the Up of the right button counts, so a right press or any left-button event is left
  // alone.
  if (event.button != ui::PointerButton::Right || event.kind != ui::PointerEventKind::Up) {
    return false;
  }
  const float x = area.mouse_x.get_untracked();
  const float y = area.mouse_y.get_untracked();
  // Mouse coordinates are relative to the area, so inside means 0 ≤ x < width; with a width of
  // 200, x = 200 is already outside.
  return x >= 0 && y >= 0 && x < area.width.get_untracked() && y < area.height.get_untracked();
}

ui::MouseCursor cursor_when(bool enabled) {
  return enabled ? ui::MouseCursor::Pointer : ui::MouseCursor::Default;
}

}  // namespace

// The order of the checks decides which line wins: the own row never shows a volume, and a
// negative volume shows the update line even for a muted participant.
std::string voice_roster_state_line(const VoiceRosterEntry& entry) {
  if (entry.is_self) {
    return entry.muted ? "Вы · микрофон выкл." : "Вы в комнате";
  }
  if (entry.volume < 0) {
    return "Нужно обновить Quillmoor";
  }
  if (entry.muted) {
    return "Микрофон выключен";
  }
  // Zero means silenced locally; any positive volume prints as a percentage, so a volume of 80
  // gives "80% · правый клик".
  if (entry.volume == 0) {
    return "Звук выключен у вас";
  }
  return std::to_string(entry.volume) + "% · правый клик";
}

VoiceRosterRow::VoiceRosterRow(ui::ComponentLinks links) : RowComponent(std::move(links)) {
  // The row's extent in the list is the fixed 42 px, set before any binding runs.
  list_length.set(kHeight);
}

void VoiceRosterRow::request_volume() const {
  // A row that has left its list has no parent and asks the host for nothing.
  if (parent<ui::Component>()) {
    host_->open_user_volume(data.get_untracked());
  }
}

void VoiceRosterRow::init() {
  // `attach` must have run first; every binding below dereferences `host_` or `ui_`.
  if (host_ == nullptr) {
    ui::fatal("a voice roster row outside a roster");
  }
  ui_ = &host_->ui();

  root.y.set_binding([this] { return list_position.get(); });
  root.height.set(kHeight);
  // A detached row takes zero width and stops reading the host.
  root.width.set_binding([this] { return parent<ui::Component>() ? host_->row_width() : 0.0F; });
  // Recomputed whenever a cell's limits or the row width change, for example when the chip
  // instance appears and a third cell joins the row.
  row_layout_.set_binding([this] {
    const std::vector<ui::SizeLimits> row_cells = cells(ui::Orientation::Horizontal);
    return ui::solve_box(ui::BoxRequest{.length = root.width.get(),
                                        .spacing = kSpacing,
                                        .alignment = ui::BoxAlignment::Stretch,
                                        .cells = row_cells});
  });
  column_layout_.set_binding([this] {
    const std::vector<ui::SizeLimits> texts = column_cells(ui::Orientation::Vertical);
    // The column is 34 high with a 2-px gap, so both text heights come out of those 34 px.
    return ui::solve_box(ui::BoxRequest{.length = kColumnHeight,
                                        .spacing = kColumnSpacing,
                                        .alignment = ui::BoxAlignment::Stretch,
                                        .cells = texts});
  });

  enabled.set_binding([this] {
    const VoiceRosterEntry& entry = data.get();
    // The row refuses input while a dialog is open, on the own row, and for a negative volume that
    // cannot be set.
    return !ui_->modal_open.get() && !entry.is_self && entry.volume >= 0;
  });
  touch.width.set_binding([this] { return root.width.get(); });
  touch.height.set(kHeight);
  touch.enabled.set_binding([this] { return enabled.get(); });
  touch.mouse_cursor.set_binding([this] { return cursor_when(enabled.get()); });
  touch.pointer_event.set_handler([this](const ui::PointerEvent& event) {
    // The handler runs on an event, outside any binding, so it reads `enabled` untracked.
    if (enabled.get_untracked() && right_release_inside(touch, event)) {
      request_volume();
    }
  });

  avatar.width.set(kAvatarSide);
  avatar.height.set(kAvatarSide);
  avatar.square.x.set_binding([this] { return row_layout_.get().cell(kAvatarCell).position; });
  // The column is 34 high at an inset of 4, giving 4 + 34 + 4 = 42, the row height; the 27-px
  // avatar starts at the same inset.
  avatar.square.y.set(kInset);
  avatar.highlighted.set_binding([this] { return data.get().is_self; });

  column.x.set_binding([this] { return row_layout_.get().cell(kColumnCell).position; });
  column.y.set(kInset);
  column.width.set_binding([this] { return row_layout_.get().cell(kColumnCell).size; });
  column.height.set(kColumnHeight);

  nickname.font_size.set(theme::text_size::kSmall);
  nickname.font_weight.set(600);
  nickname.color.set(theme::kPrimaryText);
  nickname.overflow.set(ui::TextOverflow::Elide);
  nickname.text.set_binding([this] { return data.get().nickname; });
  state.font_size.set(theme::text_size::kTiny);
  state.overflow.set(ui::TextOverflow::Elide);
  state.text.set_binding([this] { return voice_roster_state_line(data.get()); });
  state.color.set_binding(
      [this] { return ui::Brush(data.get().muted ? theme::kSecondaryText : theme::kOnline); });
  // `cell` is captured by value, so the nickname reads cell 0 and the state line cell 1, the same
  // order `column_cells` measures them in.
  std::size_t cell = 0;
  for (ui::TextItem* text : {&nickname, &state}) {
    text->y.set_binding([this, cell] { return column_layout_.get().cell(cell).position; });
    text->height.set_binding([this, cell] { return column_layout_.get().cell(cell).size; });
    text->width.set_binding([this] { return column.width.get(); });
    ++cell;
  }

  // The chip exists only on other participants' rows; `cells` then gains a third entry, which
  // `kChipCell` indexes.
  volume.condition.set_binding([this] { return !data.get().is_self; });
}

void VoiceRosterRow::set_up_chip(VoiceRosterRowVolume& chip) {
  ButtonCore& button = chip.button;
  // `set_up` runs the button's `init` first; the bindings below then replace the ones it made,
  // such as the fixed pointer cursor.
  chip.set_up(*ui_, VoiceRosterRowVolume::kSize, kStartAlignedIconButtonStyle);
  button.dimmed.set_binding([this] { return data.get().volume < 0; });
  button.accessible_label.set_binding([this] { return "Громкость: " + data.get().nickname; });
  button.touch.mouse_cursor.set_binding([&button] { return cursor_when(button.enabled.get()); });
  button.clicked.set_handler([this] { request_volume(); });
  // A right-button release on the chip opens the popup too, the same as on the row around it.
  button.touch.pointer_event.set_handler([this, &button](const ui::PointerEvent& event) {
    if (button.enabled.get_untracked() && right_release_inside(button.touch, event)) {
      request_volume();
    }
  });
  // Valid only while the chip exists, because `cells` adds the chip's cell only for a built
  // instance.
  button.root.x.set_binding([this] { return row_layout_.get().cell(kChipCell).position; });
  button.root.y.set(kInset);
}

std::vector<ui::SizeLimits> VoiceRosterRow::column_cells(ui::Orientation orientation) const {
  const ui::TextMeasurer* measurer = context().measurer;
  if (measurer == nullptr) {
    ui::fatal("a voice roster row without a text measurer");
  }
  std::vector<ui::SizeLimits> texts;
  for (const ui::TextItem* text : {&nickname, &state}) {
    // Each text is measured as one line with no width limit, so its width is its natural length.
    texts.push_back(ui::text_limits(*measurer, text->style(), text->text.get(), orientation,
                                    ui::kNoWidthLimit, 0));
  }
  return texts;
}

std::vector<ui::SizeLimits> VoiceRosterRow::cells(ui::Orientation orientation) const {
  const std::vector<ui::SizeLimits> texts = column_cells(orientation);
  // Across, the column is as wide as its widest text; along the vertical axis it is the fixed 34.
  // The avatar is 27 along both axes.
  std::vector<ui::SizeLimits> row{ui::fixed_limits(kAvatarSide),
                                  orientation == ui::Orientation::Horizontal
                                      ? ui::box_cross_limits(texts, 0, 0)
                                      : ui::fixed_limits(kColumnHeight)};
  if (const std::shared_ptr<VoiceRosterRowVolume> chip = volume.instance()) {
    row.push_back(chip->size_limits(orientation));
  }
  return row;
}

ui::A11yList VoiceRosterRow::accessible_parts() {
  return ui::accessible(ui::a11y<&VoiceRosterRow::nickname>(), ui::a11y<&VoiceRosterRow::state>());
}

ui::SizeLimits VoiceRosterRow::size_limits(ui::Orientation orientation) const {
  const std::vector<ui::SizeLimits> row = cells(orientation);
  // Across, the cells are summed with 7-px gaps; up and down, the tallest cell gets 4 px at each
  // side, so the 34-px column gives 42.
  const ui::SizeLimits limits = orientation == ui::Orientation::Horizontal
                                    ? ui::box_limits(row, kSpacing, 0, 0, ui::BoxAlignment::Stretch)
                                    : ui::box_cross_limits(row, kInset, kInset);
  // Clamps the combined limits into their ranges before the list sees them.
  return ui::normalise_limits(limits);
}

}  // namespace qm::client
