#pragma once

#include <cstdint>

#include "ui/property/property.h"
#include "ui/style/brush.h"

namespace qm::ui {

// One colour of a standard widget in the dark and in the light scheme.
struct ThemeColor {
  Color dark;
  Color light;

  [[nodiscard]] constexpr Color pick(bool dark_scheme) const { return dark_scheme ? dark : light; }
};

// `color` with its alpha scaled by `factor` (0 to 1).
[[nodiscard]] constexpr Color with_alpha(Color color, float factor) {
  color.alpha = static_cast<std::uint8_t>(static_cast<float>(color.alpha) * factor + 0.5F);
  return color;
}

enum class ColorScheme : std::uint8_t { FollowWindow = 0, Dark = 1, Light = 2 };

// The palette of the standard widgets of one window tree; every colour the widgets take
// from the scheme follows `dark` live.
class WidgetPalette {
 public:
  WidgetPalette() {
    dark.set_binding([this] {
      const ColorScheme scheme = color_scheme.get();
      return scheme == ColorScheme::FollowWindow ? window_dark.get() : scheme == ColorScheme::Dark;
    });
    foreground.set_binding([this] {
      return Brush(
          ThemeColor{Color::from_rgb(0xFFFFFF), Color::from_argb(0xE6000000)}.pick(dark.get()));
    });
    accent_background.set_binding([this] {
      return Brush(
          ThemeColor{Color::from_rgb(0x60CDFF), Color::from_rgb(0x005FB8)}.pick(dark.get()));
    });
    accent_foreground.set_binding([this] {
      return Brush(
          ThemeColor{Color::from_rgb(0x000000), Color::from_rgb(0xFFFFFF)}.pick(dark.get()));
    });
  }
  WidgetPalette(const WidgetPalette&) = delete;
  WidgetPalette& operator=(const WidgetPalette&) = delete;

  Property<ColorScheme> color_scheme{ColorScheme::FollowWindow};
  // The window system's own scheme, for FollowWindow.
  Property<bool> window_dark;
  Property<bool> dark;
  Property<Brush> foreground;
  Property<Brush> accent{Color::from_rgb(0x0078D4)};
  Property<Brush> accent_background;
  Property<Brush> accent_foreground;
};

}  // namespace qm::ui
