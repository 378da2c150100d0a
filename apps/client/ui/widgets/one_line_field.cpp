#include "client/ui/dialogs/link_field.h"

#include <utility>

#include "client/ui/dialogs/dialog_style.h"
#include "client/ui/widgets/caret_viewport.h"
#include "client/ui/widgets/motion.h"
#include "client/ui/widgets/theme.h"
#include "ui/anim/animated.h"

namespace qm::client {
namespace {

constexpr float kHeight = 44;
constexpr float kInset = 13;

}  // namespace

void LinkField::init(ui::Component& host, UiState& ui, std::string placeholder_text) {
  const auto visible_width = [this] { return frame.width.get() - 2 * kInset; };
  field.init(host);
  ui::TextInputItem& input = field.input;
  input.font_size.set(theme::text_size::kBody);
  input.color.set(kDialogColours.bright_text);
  input.selection_background_color.set(kDialogColours.selection);
  input.selection_foreground_color.set(kDialogColours.selected_text);
  input.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  input.height.set(kHeight);
  follow_caret(field, scroll, visible_width, host.context().measurer);

  frame.height.set(kHeight);
  frame.background.set(kDialogColours.field_fill);
  frame.border_width.set(theme::kBorderWidth);
  frame.border_radius.set(theme::kFieldRadius);
  if (ui::Ticker* ticker = host.context().ticker) {
    ui::set_animated_binding(
        frame.border_color, *ticker,
        [this] {
          return ui::Brush(field.has_focus() ? kDialogColours.focus_border
                                             : kDialogColours.field_border);
        },
        [&ui] { return icon_button_transition(ui); });
  }

  placeholder_visibility.clip.set_binding([this] { return !field.input.text.get().empty(); });
  input_area.x.set(kInset);
  input_area.width.set_binding(visible_width);
  input_area.height.set(kHeight);
  viewport.width.set_binding(visible_width);
  viewport.height.set(kHeight);
  placeholder.x.set(kInset);
  placeholder.width.set_binding(visible_width);
  placeholder.height.set(kHeight);
  placeholder.text.set(std::move(placeholder_text));
  placeholder.font_size.set(theme::text_size::kBody);
  placeholder.color.set(kDialogColours.soft_text);
  placeholder.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  placeholder.overflow.set(ui::TextOverflow::Elide);
}

}  // namespace qm::client
