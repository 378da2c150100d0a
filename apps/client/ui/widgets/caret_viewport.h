#pragma once

#include <functional>

#include "ui/layout/text_limits.h"
#include "ui/property/property.h"
#include "ui/widgets/text_field.h"

namespace qm::client {

// The caret stays this far inside a field's right edge.
inline constexpr float kCaretMargin = 2;

// Makes `field` scroll inside a clipping viewport `visible_width()` wide: the input is at
// least its text's width + 1, so its own scroll stays 0, and `offset` (the input's x, 0 or
// negative) moves it so that the caret stays between the viewport's left edge and
// `kCaretMargin` inside its right one. Only caret moves change `offset`. The host owns
// `offset` and `field`; `measurer` may be null (no text width then).
void follow_caret(ui::TextField& field, ui::Property<float>& offset,
                  std::function<float()> visible_width, const ui::TextMeasurer* measurer);

}  // namespace qm::client
