/*
 * Styles the label's text once at construction: fixed kHeight, caption size, weight 600, letter
 * spacing 1.1, secondary colour, vertically centred.
 */
#include "client/ui/widgets/section_label.h"

#include "client/ui/widgets/theme.h"
#include "ui/style/brush.h"

namespace qm::client {

SectionLabel::SectionLabel() {
  text.height.set(kHeight);
  text.font_size.set(theme::text_size::kCaption);
  text.font_weight.set(600);
  text.letter_spacing.set(1.1F);
  text.color.set(theme::kSecondaryText);
  text.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
}

}  // namespace qm::client
