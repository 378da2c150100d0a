#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/ui/widgets/button_style.h"
#include "ui/style/brush.h"

// What the invite dialogs share: their secondary button, their texts' and link fields'
// colours, and how they read their layouts and the window.
namespace qm::client {

// A secondary button: violet-grey whenever it is enabled, with no hover or press fill, and
// its violet border.
inline constexpr ButtonStyle kDialogButtonStyle{
    .colours = {.rest = ui::Color::from_rgb(0x3B2E5B),
                .hovered = std::nullopt,
                .pressed = std::nullopt,
                .border = ui::Color::from_rgb(0x7050A9)},
    .row = kFilledButtonStyle.row};

struct DialogColours {
  ui::Color soft_text = ui::Color::from_rgb(0xAAA3BD);
  // Every status text, successes included.
  ui::Color status_text = ui::Color::from_rgb(0xFF8A99);
  ui::Color bright_text = ui::Color::from_rgb(0xF5F2FF);
  ui::Color field_fill = ui::Color::from_rgb(0x15131E);
  ui::Color field_border = ui::Color::from_rgb(0x3B344B);
  ui::Color focus_border = ui::Color::from_rgb(0xAC92FF);
  ui::Color selection = ui::Color::from_rgb(0x6F4AB4);
  ui::Color selected_text = ui::Color::from_rgb(0xFFFFFF);
};
inline constexpr DialogColours kDialogColours{};

// `read(window)` while the window lives, else the result type's default (false, "", 0).
template <class Window, class F>
auto from_window(const std::weak_ptr<Window>& window, F&& read)
    -> std::invoke_result_t<F, Window&> {
  if (const std::shared_ptr<Window> strong = window.lock()) {
    return std::forward<F>(read)(*strong);
  }
  return {};
}

}  // namespace qm::client
