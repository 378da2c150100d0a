#include "client/ui/widgets/section_label.h"

#include "ui/style/brush.h"

namespace qm::client {

SectionLabel::SectionLabel() {
  text.height.set(kHeight);
  text.font_size.set(10);
  text.font_weight.set(600);
  text.letter_spacing.set(1.1F);
  text.color.set(ui::Color::from_rgb(0xAAA3BD));
  text.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
}

}  // namespace qm::client
