#include "client/ui/widgets/avatar.h"

#include <cstdint>

#include "ui/style/brush.h"

namespace qm::client {
namespace {

// A feature keeps its own size at every avatar size; only its place scales.
void place_feature(ui::RectangleItem& feature, const Avatar& avatar, float x_share, float y_share,
                   float width, float height, std::uint32_t rgb) {
  feature.x.set_binding([&avatar, x_share] { return avatar.width.get() * x_share; });
  feature.y.set_binding([&avatar, y_share] { return avatar.height.get() * y_share; });
  feature.width.set(width);
  feature.height.set(height);
  feature.background.set(ui::Color::from_rgb(rgb));
  feature.border_radius.set(1);
}

}  // namespace

Avatar::Avatar() {
  square.width.set_binding([this] { return width.get(); });
  square.height.set_binding([this] { return height.get(); });
  square.background.set_binding(
      [this] { return ui::Brush(ui::Color::from_rgb(highlighted.get() ? 0x7956BD : 0x4B5574)); });
  square.border_color.set(ui::Color::from_argb(0x18FFFFFF));
  square.border_width.set(1);
  square.border_radius.set(13);
  place_feature(left_eye, *this, 0.27F, 0.32F, 4, 5, 0xF7F0FF);
  place_feature(right_eye, *this, 0.65F, 0.32F, 4, 5, 0xF7F0FF);
  place_feature(mouth, *this, 0.41F, 0.65F, 8, 3, 0xEDE2FF);
}

}  // namespace qm::client
