/*
 * Builds the face used as an avatar: a rounded square that follows the avatar's width and height
 * and changes its fill with `highlighted`, and three small rectangles for the eyes and the mouth.
 * Each feature keeps a fixed pixel size and is placed at a fixed share of the avatar's size.
 */
#include "client/ui/widgets/avatar.h"

#include "client/ui/widgets/theme.h"
#include "ui/style/brush.h"

namespace qm::client {
namespace {

// A feature keeps its own size at every avatar size; only its place scales.
void place_feature(ui::RectangleItem& feature, const Avatar& avatar, float x_share, float y_share,
                   float width, float height, ui::Color colour) {
  // Only the position follows the size: at a width of 27, a share of 0.27 puts the left eye at x ≈
  // 7.3.
  feature.x.set_binding([&avatar, x_share] { return avatar.width.get() * x_share; });
  feature.y.set_binding([&avatar, y_share] { return avatar.height.get() * y_share; });
  feature.width.set(width);
  feature.height.set(height);
  feature.background.set(colour);
  feature.border_radius.set(1);
}

}  // namespace

Avatar::Avatar() {
  square.width.set_binding([this] { return width.get(); });
  square.height.set_binding([this] { return height.get(); });
  square.background.set_binding([this] {
    return ui::Brush(highlighted.get() ? theme::avatar::kHighlightFill : theme::avatar::kFill);
  });
  square.border_color.set(theme::avatar::kBorder);
  square.border_width.set(theme::kBorderWidth);
  // The radius stays 13 at every size, so a small avatar looks rounder.
  square.border_radius.set(13);
  place_feature(left_eye, *this, 0.27F, 0.32F, 4, 5, theme::avatar::kEyes);
  place_feature(right_eye, *this, 0.65F, 0.32F, 4, 5, theme::avatar::kEyes);
  place_feature(mouth, *this, 0.41F, 0.65F, 8, 3, theme::avatar::kMouth);
}

}  // namespace qm::client
