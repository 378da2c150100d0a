#pragma once

#include "button_style.h"

namespace qm::client {

// A secondary button of the invite dialogs: violet-grey whenever it is enabled, with no
// hover or press fill, and its violet border.
inline constexpr ButtonStyle kDialogButtonStyle{
    .colours = {.rest = ui::Color::from_rgb(0x3B2E5B),
                .hovered = std::nullopt,
                .pressed = std::nullopt,
                .border = ui::Color::from_rgb(0x7050A9)},
    .row = kFilledButtonStyle.row};

}  // namespace qm::client
