/*
 * Builds a framed one-line text field: a bordered frame, a placeholder, and a text input held
 * inside a clip and scrolled sideways by the `scroll` property. The border follows focus. It is
 * animated through the host's ticker when both the ticker and `ui` exist, and otherwise bound
 * directly. The input is never narrower than its own text plus one pixel, so it never scrolls
 * itself. Instead, caret moves update `scroll`, which shifts the input's x inside the clip.
 */
#include "client/ui/settings/settings_controls.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/ui/widgets/motion.h"
#include "client/ui/widgets/text_input_style.h"
#include "client/ui/widgets/theme.h"
#include "ui/anim/animated.h"

namespace qm::client {
namespace {

// The caret stays this far inside the field's right edge.
constexpr float kCaretMargin = 2;

}  // namespace

void SettingsTextField::init(ui::Component& host, const UiState* ui,
                             std::string_view placeholder_text, ui::Property<std::string>* linked,
                             ui::InputType type, std::function<float()> width) {
  // Space left inside the field once `kInset` is taken off both sides; the placeholder, holder,
  // clip and minimum input width all use it.
  const auto inner = [width] { return width() - 2 * kInset; };
  frame.width.set_binding(width);
  frame.height.set(kHeight);
  frame.background.set(theme::kFieldFill);
  frame.border_width.set(theme::kBorderWidth);
  frame.border_radius.set(theme::kFieldRadius);
  const auto border = [this] {
    return ui::Brush(field.has_focus() ? theme::kAccent : theme::kFieldBorder);
  };
  // Both the ticker and the UI state are needed for the transition; without either, the border
  // still follows focus but switches instantly.
  if (ui::Ticker* ticker = host.context().ticker; ticker != nullptr && ui != nullptr) {
    ui::set_animated_binding(frame.border_color, *ticker, border,
                             [ui] { return icon_button_transition(*ui); });
  } else {
    frame.border_color.set_binding(border);
  }

  // The placeholder's clip switches on once the input holds any text, and off again when the text
  // is cleared.
  placeholder_clip.clip.set_binding([this] { return !field.input.text.get().empty(); });
  placeholder.x.set(kInset);
  placeholder.width.set_binding(inner);
  placeholder.height.set(kHeight);
  placeholder.text.set(std::string(placeholder_text));
  placeholder.font_size.set(theme::text_size::kBody);
  placeholder.color.set(theme::kSecondaryText);
  placeholder.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  placeholder.overflow.set(ui::TextOverflow::Elide);

  holder.x.set(kInset);
  holder.width.set_binding(inner);
  holder.height.set(kHeight);
  input_clip.width.set_binding(inner);
  input_clip.height.set(kHeight);

  field.init(host);
  ui::TextInputItem& input = field.input;
  input.input_type.set(type);
  style_text_input(input, theme::text_size::kBody);
  input.enabled.set(true);
  // `linked` may be null, and then the input's text is tied to no outside property.
  if (linked != nullptr) {
    link_two_way(*linked, input.text);
  }
  const ui::TextMeasurer* measurer = host.context().measurer;
  // One pixel beyond the text for the caret at its end, so the input never scrolls itself:
  // the clip moves it instead.
  input.width.set_binding([this, inner, measurer] {
    // With no measurer the text counts as zero wide, and a NaN measurement also falls back to
    // `inner()`, so the input is at least as wide as the visible area.
    const float text = measurer != nullptr ? field.preferred_width(*measurer) + 1 : 0.0F;
    return std::isnan(text) ? inner() : std::max(inner(), text);
  });
  input.height.set(kHeight);
  input.x.set_binding([this] { return scroll.get(); });
  // Keeps the caret inside the visible area. For example, with a visible width of 200, a scroll of
  // 0 and the caret at 250, 250 > 198, so the scroll becomes 200 - 250 - 2 = -52 and the caret
  // sits at 198. A caret left of the edge is brought to 0. The scroll is read untracked.
  input.cursor_position_changed.set_handler([this, inner](float caret, float) {
    const float offset = scroll.get_untracked();
    const float visible = inner();
    if (offset + caret < 0) {
      scroll.set(-caret);
    } else if (offset + caret > visible - kCaretMargin) {
      scroll.set(visible - caret - kCaretMargin);
    }
  });
  // Return in a field presses nothing: only the section's buttons act.
  input.accepted.set_handler([] {});
}

}  // namespace qm::client
