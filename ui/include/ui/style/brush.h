#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace qm::ui {

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;

  // 0xAARRGGBB, the way colours are written in the style tables.
  [[nodiscard]] static constexpr Color from_argb(std::uint32_t argb) {
    return Color{static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                 static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)};
  }
  // 0xRRGGBB, opaque.
  [[nodiscard]] static constexpr Color from_rgb(std::uint32_t rgb) {
    return from_argb(0xFF000000U | rgb);
  }

  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kTransparent{};

struct GradientStop {
  Color color;
  float position = 0;  // 0 to 1 along the gradient

  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

struct LinearGradient {
  float angle_degrees = 0;
  std::vector<GradientStop> stops;

  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

// A circle centred in the item's rectangle whose radius reaches the rectangle's corners;
// stop positions run from the centre (0) to that radius (1), and the last stop's colour
// goes on beyond it.
struct RadialGradient {
  std::vector<GradientStop> stops;

  friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
};

// A solid colour or a shared gradient. Equal brushes compare equal by value, so writing
// the same gradient again changes nothing.
class Brush {
 public:
  Brush() = default;
  Brush(Color color) : value_(color) {}  // NOLINT: a colour is a brush
  explicit Brush(LinearGradient gradient)
      : value_(std::make_shared<const LinearGradient>(std::move(gradient))) {}
  explicit Brush(RadialGradient gradient)
      : value_(std::make_shared<const RadialGradient>(std::move(gradient))) {}

  [[nodiscard]] const Color* color() const { return std::get_if<Color>(&value_); }
  [[nodiscard]] const LinearGradient* gradient() const { return shared<LinearGradient>(); }
  [[nodiscard]] const RadialGradient* radial_gradient() const { return shared<RadialGradient>(); }

  friend bool operator==(const Brush& a, const Brush& b) {
    if (a.value_.index() != b.value_.index()) {
      return false;
    }
    if (a.color() != nullptr) {
      return *a.color() == *b.color();
    }
    if (a.gradient() != nullptr) {
      return *a.gradient() == *b.gradient();
    }
    return *a.radial_gradient() == *b.radial_gradient();
  }

 private:
  template <class G>
  const G* shared() const {
    const auto* g = std::get_if<std::shared_ptr<const G>>(&value_);
    return g != nullptr ? g->get() : nullptr;
  }

  std::variant<Color, std::shared_ptr<const LinearGradient>, std::shared_ptr<const RadialGradient>>
      value_;
};

}  // namespace qm::ui
