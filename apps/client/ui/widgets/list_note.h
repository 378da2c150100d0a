#pragma once

#include "client/ui/widgets/theme.h"
#include "ui/layout/size_limits.h"
#include "ui/model/families.h"
#include "ui/model/items.h"

namespace qm::client {

// The note a list shows below it while it has no rows: a small secondary text that wraps
// inside its width and keeps `Derived::kHeight` whatever it says.
template <class Derived>
class ListNote : public ui::TextComponent<Derived> {
 public:
  using ui::TextComponent<Derived>::TextComponent;

  ui::SizeLimits size_limits(ui::Orientation orientation) const override {
    ui::SizeLimits limits = ui::TextComponent<Derived>::size_limits(orientation);
    if (orientation == ui::Orientation::Vertical) {
      limits.min = Derived::kHeight;
      limits.max = Derived::kHeight;
    }
    return limits;
  }

 protected:
  void init_note(float width) {
    ui::TextItem& note = this->text;
    note.font_size.set(theme::text_size::kSmall);
    note.color.set(theme::kSecondaryText);
    note.wrap.set(ui::TextWrap::WordWrap);
    note.width.set(width);
    note.height.set(Derived::kHeight);
  }
};

}  // namespace qm::client
