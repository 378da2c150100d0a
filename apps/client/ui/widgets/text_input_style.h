#pragma once

#include "client/ui/widgets/theme.h"
#include "ui/model/items.h"

namespace qm::client {

// The look every text input of the screens shares: bright text, the accent selection, and the
// line centred in the input's height.
inline void style_text_input(ui::TextInputItem& input, float font_size) {
  input.font_size.set(font_size);
  input.color.set(theme::kPrimaryText);
  input.selection_background_color.set(theme::kSelectionFill);
  input.selection_foreground_color.set(theme::kSelectionText);
  input.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
}

}  // namespace qm::client
