#pragma once

#include <optional>

#include "client/ui/widgets/theme.h"
#include "ui/layout/box_layout.h"
#include "ui/style/brush.h"

// How the workspace's small buttons look: one record per look, each a copy of the plain icon
// button with the fields it changes.
namespace qm::client {

class ButtonCore;

// A colour of a button from its state and its style; reads only the flags it needs, so a
// binding that runs it depends on nothing more.
using ButtonColourRule = ui::Color (*)(const ButtonCore& button);

// The face: dimmed, active, pressed, hovered, else at rest (the first that holds).
[[nodiscard]] ui::Color icon_button_background(const ButtonCore& button);
// The border: focused, active, else at rest.
[[nodiscard]] ui::Color icon_button_focus_border(const ButtonCore& button);

// The colours the two rules pick from. A state without a colour of its own falls through
// to the next one.
struct ButtonColours {
  ui::Color rest = ui::kTransparent;
  std::optional<ui::Color> hovered = theme::kHoverFill;
  std::optional<ui::Color> pressed = theme::kPressedFill;
  // A switched-on face: an active toggle, the current entry.
  ui::Color active = theme::kActiveFill;
  // Disabled by the button's own condition.
  ui::Color dimmed = theme::kDimmedFill;
  ui::Color border = ui::kTransparent;
  ui::Color active_border = theme::kActiveBorder;
  ui::Color focus_border = theme::kAccent;
};

// The horizontal box laid over the face that places the icon and the label.
struct ButtonRow {
  float padding_start = 9;
  float padding_end = 9;
  float spacing = 8;
  ui::BoxAlignment alignment = ui::BoxAlignment::Centre;
};

struct ButtonStyle {
  ButtonColours colours;
  ButtonColourRule face = &icon_button_background;
  ButtonColourRule border = &icon_button_focus_border;
  ButtonRow row;
  float border_radius = 12;
  float border_width = theme::kBorderWidth;
  float focused_border_width = 2;
  float dimmed_opacity = 0.48F;
};

// The plain icon button: a transparent face that shows the pointer and the focus.
inline constexpr ButtonStyle kIconButtonStyle{};

// A primary action with a label: violet at rest.
inline constexpr ButtonStyle kFilledButtonStyle{.colours = {.rest = theme::kPrimaryFill,
                                                            .hovered = theme::kPrimaryHoverFill,
                                                            .pressed = theme::kPrimaryPressedFill,
                                                            .border = theme::kPrimaryBorder},
                                                .row = {.padding_start = 12, .padding_end = 12}};

// The roster's volume chip: its 20-px icon does not fit between the paddings of its 30-px
// face, and the roster places it from the start padding rather than centring it.
inline constexpr ButtonStyle kStartAlignedIconButtonStyle{
    .colours = kIconButtonStyle.colours, .row = {.alignment = ui::BoxAlignment::Start}};

// A secondary action with a label: the plain button's colours, the filled one's row.
inline constexpr ButtonStyle kQuietButtonStyle{.colours = kIconButtonStyle.colours,
                                               .row = kFilledButtonStyle.row};

// A secondary action that stands out from the panel: the switched-on face and border at
// rest, no pointer colours.
inline constexpr ButtonStyle kOutlinedButtonStyle{.colours = {.rest = theme::kActiveFill,
                                                              .hovered = std::nullopt,
                                                              .pressed = std::nullopt,
                                                              .border = theme::kActiveBorder},
                                                  .row = kFilledButtonStyle.row};

// A destructive action: a dark red face that lightens under the pointer; no pressed colour
// of its own, so a press keeps the hover.
inline constexpr ButtonStyle kDangerButtonStyle{.colours = {.rest = theme::kDangerFill,
                                                            .hovered = theme::kDangerHoverFill,
                                                            .pressed = std::nullopt},
                                                .row = kFilledButtonStyle.row};

}  // namespace qm::client
