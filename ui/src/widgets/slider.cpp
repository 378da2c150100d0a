/*
 * Implements a slider whose value lies between `minimum` and `maximum`. It is drawn as a track, a
 * fill up to the handle, and a handle carrying a ring and a centre dot. `handle_offset` turns the
 * value into a pixel position that the fill and handle bindings read; vertical sliders put the
 * minimum at the bottom. Pointer, keyboard and accessibility input all go through `set_value`,
 * which clamps the value, ignores NaN and near-equal values, and raises `changed`. A press records
 * `press_value_` and sets `handle_pressed_`; moves are measured from the press point, and release
 * raises `released`.
 */
#include "ui/widgets/slider.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "ui/anim/animated.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/component.h"
#include "ui/model/item_walk.h"

namespace qm::ui {
namespace {

// Into [0, high]; not a number stands at `high`.
float clamp_offset(float raw, float high) {
  // NaN arises when minimum equals maximum, because 0/0 divides by zero. Example: minimum and
  // maximum both 5 put the handle at the far end of its travel.
  if (std::isnan(raw)) {
    return std::max(high, 0.0F);
  }
  return std::max(0.0F, std::min(raw, high));
}

// `to_chars` gives the shortest text that reads back to the same float; for example, 0.5 becomes
// "0.5". On failure the result is an empty string.
std::string number_text(float value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc{} ? std::string(buffer, end) : std::string();
}

// Callers fix F to `std::function<float()>` so that four lambdas of different types fit one
// parameter type.
template <class F>
void bind_geometry(ItemGeometry& item, F x, F y, F width, F height) {
  item.x.set_binding(std::move(x));
  item.y.set_binding(std::move(y));
  item.width.set_binding(std::move(width));
  item.height.set_binding(std::move(height));
}

}  // namespace

Slider::Slider() {
  // Until something else sets it, the value follows the minimum.
  value.set_binding([this] { return minimum.get(); });
}

void Slider::set_value(float x) {
  // Not a number (from accessibility, or a drag along a track with no room) is no value.
  if (std::isnan(x)) {
    return;
  }
  const float low = minimum.get_untracked();
  const float high = maximum.get_untracked();
  // Example: with a range of 0 to 100, 130 becomes 100. If the value is already 100, nothing
  // changes and `changed` is not raised.
  const float clamped = std::max(low, std::min(x, high));
  if (std::abs(clamped - value.get_untracked()) < kValueTolerance) {
    return;
  }
  value.set(clamped);
  changed.call(clamped);
}

// Horizontal: the value's fraction from the minimum, times the travel. Vertical: the fraction is
// measured from the maximum, so the maximum sits at the top. Example: size 200, handle 20, range 0
// to 100, value 25 gives 45 horizontally and 135 vertically.
float Slider::handle_offset() const {
  const float range = maximum.get() - minimum.get();
  if (orientation.get() == Orientation::Horizontal) {
    const float travel = root.width.get() - kSliderStyle.handle_size;
    return clamp_offset((value.get() - minimum.get()) / range * travel, travel);
  }
  const float travel = root.height.get() - kSliderStyle.handle_size;
  return clamp_offset((maximum.get() - value.get()) / range * travel, travel);
}

// Priority is disabled, then pressed (which includes keyboard focus), then hovered, then normal.
Slider::VisualState Slider::visual_state() const {
  if (!enabled.get()) {
    return VisualState::Disabled;
  }
  if (handle_pressed_.get() || focus.has_focus.get()) {
    return VisualState::Pressed;
  }
  return touch.has_hover.get() ? VisualState::Hovered : VisualState::Normal;
}

void Slider::init(Component& host, const SliderStyle& style) {
  WidgetPalette& palette = host.context().palette;
  const float size = style.handle_size;
  const float thickness = style.track_thickness;
  auto horizontal = [this] { return orientation.get() == Orientation::Horizontal; };

  // The track is centred across the slider and inset by half a handle at each end, so the handle's
  // centre spans the track's full length.
  bind_geometry<std::function<float()>>(
      track, [=, this] { return horizontal() ? size / 2 : (root.width.get() - thickness) / 2; },
      [=, this] { return horizontal() ? (root.height.get() - thickness) / 2 : size / 2; },
      [=, this] { return horizontal() ? root.width.get() - size : thickness; },
      [=, this] { return horizontal() ? thickness : root.height.get() - size; });
  track.border_radius.set(thickness / 2);
  track.background.set_binding([=, this, &palette] {
    return Brush((enabled.get() ? style.track : style.track_disabled).pick(palette.dark.get()));
  });

  // Horizontal: from the track's start to the handle's centre; vertical: from the handle's
  // centre to the track's bottom.
  bind_geometry<std::function<float()>>(
      fill, [=, this] { return horizontal() ? size / 2 : (root.width.get() - thickness) / 2; },
      [=, this] {
        // A vertical fill starts at the handle's centre and runs down to the track's end.
        return horizontal() ? (root.height.get() - thickness) / 2 : handle_offset() + size / 2;
      },
      [=, this] { return horizontal() ? handle_offset() : thickness; },
      [=, this] { return horizontal() ? thickness : root.height.get() - handle_offset() - size; });
  fill.border_radius.set(thickness / 2);
  fill.background.set_binding([=, this, &palette] {
    return enabled.get() ? palette.accent.get()
                         : Brush(style.track_disabled.pick(palette.dark.get()));
  });

  bind_geometry<std::function<float()>>(
      handle, [=, this] { return horizontal() ? handle_offset() : (root.width.get() - size) / 2; },
      [=, this] { return horizontal() ? (root.height.get() - size) / 2 : handle_offset(); },
      [=] { return size; }, [=] { return size; });
  handle.border_radius.set(size / 2);
  handle.background.set_binding(
      [=, &palette] { return Brush(style.handle.pick(palette.dark.get())); });

  // The ring is one unit larger than the handle and shifted back by half a unit, so its 1-unit
  // border straddles the handle's edge.
  ring.x.set(-0.5F);
  ring.y.set(-0.5F);
  ring.width.set(size + 1);
  ring.height.set(size + 1);
  ring.border_radius.set((size + 1) / 2);
  ring.border_width.set(1);
  ring.border_color.set_binding([=, &palette] {
    const bool dark = palette.dark.get();
    return Brush(
        LinearGradient{180, {{style.ring_top.pick(dark), 0}, {style.ring_bottom.pick(dark), 1}}});
  });

  auto dot_size = [=, this] {
    switch (visual_state()) {
      case VisualState::Hovered:
        return style.dot_size_hovered;
      case VisualState::Pressed:
        return style.dot_size_pressed;
      default:
        return style.dot_size;
    }
  };
  auto dot_colour = [=, this, &palette] {
    const bool dark = palette.dark.get();
    // When the accent brush holds no plain colour, the dot falls back to a default-constructed
    // `Color`.
    const Color* accent = palette.accent.get().color();
    const Color base = accent != nullptr ? *accent : Color{};
    switch (visual_state()) {
      case VisualState::Disabled:
        return Brush(style.dot_disabled.pick(dark));
      case VisualState::Pressed:
        return Brush(with_alpha(base, style.pressed_accent_alpha));
      case VisualState::Hovered:
        return Brush(with_alpha(base, style.hovered_accent_alpha));
      case VisualState::Normal:
        break;
    }
    return Brush(base);
  };
  if (Ticker* ticker = host.context().ticker) {
    const Transition transition{.duration = style.dot_transition};
    set_animated_binding(dot.width, *ticker, dot_size, transition);
    set_animated_binding(dot.background, *ticker, dot_colour, transition);
  } else {
    dot.width.set_binding(dot_size);
    dot.background.set_binding(dot_colour);
  }
  // The dot stays square and centred in the handle's box as its animated width changes.
  dot.height.set_binding([this] { return dot.width.get(); });
  dot.x.set_binding([=, this] { return (size - dot.width.get()) / 2; });
  dot.y.set_binding([=, this] { return (size - dot.width.get()) / 2; });
  dot.border_radius.set_binding([this] { return dot.width.get() / 2; });

  for (ItemGeometry* box :
       {static_cast<ItemGeometry*>(&holder), static_cast<ItemGeometry*>(&touch)}) {
    box->width.set_binding([this] { return root.width.get(); });
    box->height.set_binding([this] { return root.height.get(); });
  }
  // Enabling is chained: `focus` follows `touch`, which follows `enabled`. A disabled slider
  // therefore takes neither pointer input nor focus.
  touch.enabled.set_binding([this] { return enabled.get(); });
  focus.enabled.set_binding([this] { return touch.enabled.get(); });
  touch.pointer_event.set_handler([this, &host](const PointerEvent& e) { pointer_event(host, e); });
  touch.moved.set_handler([this] { pointer_moved(); });
  focus.key_pressed.set_handler([this](const KeyEvent& e) { return key_pressed(e); });
  focus.key_released.set_handler([this](const KeyEvent& e) { return key_released(e); });
}

bool Slider::pointer_in_handle() const {
  const float x = touch.mouse_x.get_untracked();
  const float y = touch.mouse_y.get_untracked();
  const float left = handle.x.get_untracked();
  const float top = handle.y.get_untracked();
  const float size = kSliderStyle.handle_size;
  // The bounds are inclusive, and the read is untracked, so the test creates no binding
  // dependencies.
  return x >= left && x <= left + size && y >= top && y <= top + size;
}

void Slider::pointer_event(Component& host, const PointerEvent& event) {
  if (event.button != PointerButton::Left) {
    return;
  }
  if (event.kind == PointerEventKind::Down) {
    // A press off the handle jumps the value to the pointer, measured over the full length rather
    // than the travel. Vertical positions are flipped because `mouse_y` grows downward. Example:
    // height 200 and `mouse_y` 50 give p 150, so the value becomes 75% of the way up the range.
    if (!pointer_in_handle()) {
      const bool horizontal = orientation.get_untracked() == Orientation::Horizontal;
      const float length = horizontal ? root.width.get_untracked() : root.height.get_untracked();
      const float p =
          horizontal ? touch.mouse_x.get_untracked() : length - touch.mouse_y.get_untracked();
      const float low = minimum.get_untracked();
      set_value(low + (maximum.get_untracked() - low) * p / length);
    }
    // The value is recorded after any jump, so a following drag continues from the new value.
    press_value_ = value.get_untracked();
    request_focus(host, item_node(host, &focus));
    handle_pressed_.set(true);
  } else if (event.kind == PointerEventKind::Up) {
    // `released` fires only for a press this slider saw.
    if (handle_pressed_.get_untracked()) {
      released.call(value.get_untracked());
    }
    handle_pressed_.set(false);
  }
}

void Slider::pointer_moved() {
  if (!handle_pressed_.get_untracked()) {
    return;
  }
  const bool horizontal = orientation.get_untracked() == Orientation::Horizontal;
  const float travel = (horizontal ? root.width.get_untracked() : root.height.get_untracked()) -
                       kSliderStyle.handle_size;
  // A slider no longer than its handle has no travel to map the pointer onto.
  if (travel <= 0) {
    return;
  }
  const float delta = horizontal ? touch.mouse_x.get_untracked() - touch.pressed_x.get_untracked()
                                 : touch.pressed_y.get_untracked() - touch.mouse_y.get_untracked();
  // Example: travel 180, range 100 and a 36-pixel move add 20 to the value held at the press.
  set_value(press_value_ + (maximum.get_untracked() - minimum.get_untracked()) * delta / travel);
}

EventResult Slider::key_pressed(const KeyEvent& event) {
  // Writing the test as `!(step > 0)` also rejects a NaN step.
  if (!enabled.get_untracked() || !(step.get_untracked() > 0)) {
    return EventResult::Reject;
  }
  const bool horizontal = orientation.get_untracked() == Orientation::Horizontal;
  const std::string_view k = event.text;
  if (k == (horizontal ? key::kRight : key::kUp)) {
    increment();
  } else if (k == (horizontal ? key::kLeft : key::kDown)) {
    decrement();
  } else if (k == key::kHome) {
    set_value(minimum.get_untracked());
  } else if (k == key::kEnd) {
    set_value(maximum.get_untracked());
  } else {
    // Unhandled keys are rejected so they can reach other handlers.
    return EventResult::Reject;
  }
  return EventResult::Accept;
}

EventResult Slider::key_released(const KeyEvent& event) {
  if (!enabled.get_untracked()) {
    return EventResult::Reject;
  }
  const bool horizontal = orientation.get_untracked() == Orientation::Horizontal;
  const std::string_view k = event.text;
  if (k == (horizontal ? key::kRight : key::kUp) || k == (horizontal ? key::kLeft : key::kDown) ||
      k == key::kHome || k == key::kEnd) {
    // Releasing any of the slider's keys reports the final value; other keys are accepted without
    // action while the slider is enabled.
    released.call(value.get_untracked());
  }
  return EventResult::Accept;
}

SizeLimits Slider::size_limits(Orientation along) const {
  // Along its own orientation the slider stretches with no minimum; across it, the slider is held
  // at the handle size.
  if (along == orientation.get()) {
    return SizeLimits{.min = 0, .stretch = 1};
  }
  return SizeLimits{.min = kSliderStyle.handle_size, .stretch = 0};
}

std::optional<std::string> Slider::a11y_text(A11yTextKind kind) const {
  switch (kind) {
    case A11yTextKind::Value:
      return number_text(value.get());
    case A11yTextKind::ValueMinimum:
      return number_text(minimum.get());
    case A11yTextKind::ValueMaximum:
      return number_text(maximum.get());
    case A11yTextKind::ValueStep: {
      const float hundredth = (maximum.get() - minimum.get()) / 100;
      // The step is reported as at most a hundredth of the range. Example: step 5 over 0 to 100
      // reports 1. A NaN range falls back to the step itself.
      return number_text(std::isnan(hundredth) ? step.get() : std::min(step.get(), hundredth));
    }
    case A11yTextKind::Orientation:
      return std::string(orientation.get() == Orientation::Horizontal ? "horizontal" : "vertical");
    case A11yTextKind::Enabled:
      return std::string(enabled.get() ? "true" : "false");
    default:
      return std::nullopt;
  }
}

void Slider::perform_action(const ItemAction& action) {
  if (std::holds_alternative<ActionIncrement>(action)) {
    increment();
  } else if (std::holds_alternative<ActionDecrement>(action)) {
    decrement();
  } else if (const auto* set = std::get_if<ActionSetValue>(&action)) {
    float parsed = 0;
    const char* first = set->value.data();
    const char* last = first + set->value.size();
    const auto [end, ec] = std::from_chars(first, last, parsed);
    // The whole string must parse. For example, "42" sets 42, while "42 " or "4x" is ignored.
    if (ec == std::errc{} && end == last) {
      set_value(parsed);
    }
  }
}

}  // namespace qm::ui
