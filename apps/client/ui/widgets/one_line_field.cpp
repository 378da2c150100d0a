/*
 * Sets up a framed single-line input inside its host: the shared text field, its caret-following
 * scroll, a placeholder and a focus-coloured border. Text content is inset by kInset on each side,
 * so every content width is bound to the frame's width less twice that. The placeholder sits under
 * a clip that is set while the field holds text. The border colour animates only when the host's
 * context has a ticker.
 */
#include "client/ui/widgets/one_line_field.h"

#include <utility>

#include "client/ui/widgets/caret_viewport.h"
#include "client/ui/widgets/motion.h"
#include "client/ui/widgets/text_input_style.h"
#include "client/ui/widgets/theme.h"
#include "ui/anim/animated.h"

namespace qm::client {
namespace {

// With a 300-wide frame the visible width is 300 - 2 * 13 = 274.
constexpr float kInset = 13;

}  // namespace

void OneLineField::init(ui::Component& host, UiState* ui, std::string placeholder_text,
                        float height) {
  const auto visible_width = [this] { return frame.width.get() - 2 * kInset; };
  field.init(host);
  ui::TextInputItem& input = field.input;
  style_text_input(input, theme::text_size::kBody);
  input.height.set(height);
  // Writes `scroll` so the caret stays inside the visible width.
  follow_caret(field, scroll, visible_width, host.context().measurer);

  // A host may bind it to its own layout after.
  frame.height.set(height);
  frame.background.set_constant(theme::kFieldFill);
  frame.border_width.set_constant(theme::kBorderWidth);
  frame.border_radius.set_constant(theme::kFieldRadius);
  // Without a ticker border_color gets no binding here, so focus does not change it.
  if (ui::Ticker* ticker = host.context().ticker) {
    // The transition is read when a change starts; with a null `ui` the default Transition is
    // used.
    ui::set_animated_binding(
        frame.border_color, *ticker,
        [this] { return ui::Brush(field.has_focus() ? theme::kAccent : theme::kFieldBorder); },
        [ui] { return ui != nullptr ? icon_button_transition(*ui) : ui::Transition{}; });
  }

  // Clips the placeholder away as soon as the input holds any text.
  placeholder_visibility.clip.set_binding([this] { return !field.input.text.get().empty(); });
  // The viewport and input sit inside this inset area, so their own x stays 0 and only `scroll`
  // moves the text.
  input_area.x.set_constant(kInset);
  input_area.width.set_binding(visible_width);
  input_area.height.set_constant(height);
  viewport.width.set_binding(visible_width);
  viewport.height.set_constant(height);
  placeholder.x.set_constant(kInset);
  placeholder.width.set_binding(visible_width);
  placeholder.height.set_constant(height);
  placeholder.text.set_constant(std::move(placeholder_text));
  placeholder.font_size.set_constant(theme::text_size::kBody);
  placeholder.color.set_constant(theme::kSecondaryText);
  placeholder.vertical_alignment.set_constant(ui::TextVerticalAlignment::Centre);
  placeholder.overflow.set_constant(ui::TextOverflow::Elide);
}

}  // namespace qm::client
