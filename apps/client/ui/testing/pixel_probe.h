#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdint>
#include <cstdlib>

#include "ui/style/brush.h"

namespace qm::client::testing {

// The colour at a logical point of a window snapshot, rounded to image pixels at the device
// pixel ratio.
[[nodiscard]] inline ui::Color probe_pixel(const QImage& image, int x, int y) {
  const double ratio = image.devicePixelRatio();
  const QColor c = image.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
  return ui::Color{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                   static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}

// Each colour channel within `tolerance`.
[[nodiscard]] inline ::testing::AssertionResult near_colour(ui::Color actual, std::uint32_t rgb,
                                                            int tolerance = 2) {
  const ui::Color expected = ui::Color::from_rgb(rgb);
  const int diffs[] = {actual.red - expected.red, actual.green - expected.green,
                       actual.blue - expected.blue};
  for (const int diff : diffs) {
    if (std::abs(diff) > tolerance) {
      return ::testing::AssertionFailure()
             << "got #" << std::hex << (actual.red << 16 | actual.green << 8 | actual.blue)
             << ", expected #" << rgb;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qm::client::testing
