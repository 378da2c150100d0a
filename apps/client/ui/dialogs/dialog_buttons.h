#pragma once

#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/button_style.h"
#include "ui/style/brush.h"

// The looks the channel dialogs' buttons share beside the filled and quiet ones.
namespace qm::client {

// A secondary action that stands out from the panel: a violet fill and outline, no pointer
// colours.
inline constexpr ButtonStyle kOutlinedButtonStyle{
    .colours = {.rest = ui::Color::from_rgb(0x3B2E5B),
                .hovered = std::nullopt,
                .pressed = std::nullopt,
                .border = ui::Color::from_rgb(0x7050A9)},
    .row = kFilledButtonStyle.row};

// A destructive action: a dark red fill that lightens under the pointer.
inline constexpr ButtonStyle kDangerButtonStyle{
    .colours = {.rest = ui::Color::from_rgb(0x392631),
                .hovered = ui::Color::from_rgb(0x56303F),
                .pressed = std::nullopt},
    .row = kFilledButtonStyle.row};

// The label of a destructive action.
inline constexpr ButtonLabelStyle kDangerLabelStyle{.color = ui::Color::from_rgb(0xFFB2BC)};

}  // namespace qm::client
