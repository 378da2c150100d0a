#pragma once

namespace qm::ui {

// The curve an animation's progress follows: linear, or a cubic Bézier from (0, 0) to
// (1, 1) with two control points, as style sheets write it.
class Easing {
 public:
  [[nodiscard]] static constexpr Easing linear() { return Easing(); }
  [[nodiscard]] static constexpr Easing cubic_bezier(float x1, float y1, float x2, float y2) {
    return Easing(x1, y1, x2, y2);
  }
  // cubic-bezier(0, 0, 0.58, 1)
  [[nodiscard]] static constexpr Easing ease_out() { return cubic_bezier(0, 0, 0.58F, 1); }

  // `progress` from 0 to 1 in, eased progress out.
  [[nodiscard]] float apply(float progress) const;

  friend constexpr bool operator==(const Easing&, const Easing&) = default;

 private:
  constexpr Easing() = default;
  constexpr Easing(float x1, float y1, float x2, float y2)
      : bezier_(true), x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

  bool bezier_ = false;
  float x1_ = 0;
  float y1_ = 0;
  float x2_ = 1;
  float y2_ = 1;
};

}  // namespace qm::ui
