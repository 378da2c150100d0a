#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/ui/widgets/button_style.h"
#include "client/ui/widgets/theme.h"
#include "ui/style/brush.h"

// What the invite dialogs share: their secondary button, their texts' and link fields'
// colours, and how they read their layouts and the window.
namespace qm::client {

// A secondary button: violet-grey whenever it is enabled, with no hover or press fill, and
// its violet border.
inline constexpr ButtonStyle kDialogButtonStyle = kOutlinedButtonStyle;

// The height of a dialog's one-line field.
inline constexpr float kDialogFieldHeight = 44;

struct DialogColours {
  ui::Color soft_text = theme::kSecondaryText;
  // Every status text, successes included.
  ui::Color status_text = theme::kAlert;
  ui::Color bright_text = theme::kPrimaryText;
  ui::Color field_fill = theme::kFieldFill;
  ui::Color field_border = theme::kFieldBorder;
  ui::Color focus_border = theme::kAccent;
  ui::Color selection = theme::kSelectionFill;
  ui::Color selected_text = theme::kSelectionText;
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
