/*
 * Maps animation progress through a cubic Bézier curve whose ends are fixed at 0 and 1 and whose
 * control points are (x1_, y1_) and (x2_, y2_). The curve's x is inverted numerically to find the
 * parameter, and the curve's y at that parameter is the eased value. Without a curve, the clamped
 * progress passes straight through.
 */
#include "ui/anim/easing.h"

#include <algorithm>
#include <cmath>

namespace qm::ui {
namespace {

// One coordinate of the curve at parameter t, with end values 0 and 1.
double bezier(double t, double p1, double p2) {
  const double u = 1 - t;
  return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

// The derivative of bezier with respect to t, which Newton's method divides by.
double bezier_slope(double t, double p1, double p2) {
  const double u = 1 - t;
  return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
}

}  // namespace

float Easing::apply(float progress) const {
  const double x = std::clamp(static_cast<double>(progress), 0.0, 1.0);
  if (!bezier_) {
    return static_cast<float>(x);
  }
  // Find t with bezier_x(t) = x: Newton's method, then bisection where the slope is flat.
  double t = x;
  for (int i = 0; i < 8; ++i) {
    const double error = bezier(t, x1_, x2_) - x;
    if (std::abs(error) < 1e-7) {
      return static_cast<float>(bezier(t, y1_, y2_));
    }
    const double slope = bezier_slope(t, x1_, x2_);
    if (std::abs(slope) < 1e-6) {
      break;
    }
    // Clamping keeps a large step inside the parameter range.
    t = std::clamp(t - error / slope, 0.0, 1.0);
  }
  // Bisection on [0, 1], starting from x: low or high moves by which side of x the curve falls,
  // which converges when the curve's x rises with t.
  double low = 0;
  double high = 1;
  t = x;
  for (int i = 0; i < 50; ++i) {
    const double value = bezier(t, x1_, x2_);
    if (std::abs(value - x) < 1e-7) {
      break;
    }
    (value < x ? low : high) = t;
    t = (low + high) / 2;
  }
  return static_cast<float>(bezier(t, y1_, y2_));
}

}  // namespace qm::ui
