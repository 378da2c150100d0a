#include "client/ui/widgets/caret_viewport.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qm::client {

void follow_caret(ui::TextField& field, ui::Property<float>& offset,
                  std::function<float()> visible_width, const ui::TextMeasurer* measurer) {
  ui::TextInputItem& input = field.input;
  // One pixel beyond the text for the caret at its end, so the input never scrolls itself:
  // the viewport moves it instead.
  input.width.set_binding([&field, visible_width, measurer] {
    const float text = measurer != nullptr ? field.preferred_width(*measurer) + 1 : 0.0F;
    return std::isnan(text) ? visible_width() : std::max(visible_width(), text);
  });
  input.x.set_binding([&offset] { return offset.get(); });
  input.cursor_position_changed.set_handler(
      [&offset, visible_width = std::move(visible_width)](float caret, float) {
        const float current = offset.get_untracked();
        const float visible = visible_width();
        if (current + caret < 0) {
          offset.set(-caret);
        } else if (current + caret > visible - kCaretMargin) {
          offset.set(visible - kCaretMargin - caret);
        }
      });
}

}  // namespace qm::client
