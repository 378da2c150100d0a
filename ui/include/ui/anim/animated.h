#pragma once

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ui/anim/easing.h"
#include "ui/anim/ticker.h"
#include "ui/property/property.h"
#include "ui/style/brush.h"

namespace qm::ui {

struct Transition {
  std::chrono::milliseconds delay{0};
  // 0 makes every change immediate (reduced motion).
  std::chrono::milliseconds duration{0};
  Easing easing = Easing::linear();
};

// The one short ease-out that sizes share: scroll-bar thumbs and arrows, the columns, the
// settings page. It ignores reduced motion: it is quick enough to keep.
inline constexpr Transition quick_ease_out_animation{.delay = std::chrono::milliseconds(0),
                                                     .duration = std::chrono::milliseconds(150),
                                                     .easing = Easing::ease_out()};
// The same length, linear: the colours of the scroll bars' arrows.
inline constexpr Transition standard_transition_animation{
    .delay = std::chrono::milliseconds(0), .duration = std::chrono::milliseconds(150)};

[[nodiscard]] inline float interpolate(float from, float to, float t) {
  return from + (to - from) * t;
}

[[nodiscard]] inline Color interpolate(Color from, Color to, float t) {
  auto channel = [t](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::lround(a + (static_cast<float>(b) - a) * t));
  };
  return Color{channel(from.red, to.red), channel(from.green, to.green),
               channel(from.blue, to.blue), channel(from.alpha, to.alpha)};
}

[[nodiscard]] inline std::vector<GradientStop> interpolate(const std::vector<GradientStop>& from,
                                                           const std::vector<GradientStop>& to,
                                                           float t) {
  std::vector<GradientStop> stops;
  stops.reserve(to.size());
  for (std::size_t i = 0; i < to.size(); ++i) {
    stops.push_back(GradientStop{interpolate(from[i].color, to[i].color, t),
                                 interpolate(from[i].position, to[i].position, t)});
  }
  return stops;
}

// Colours blend, and so do two gradients of one kind with as many stops (stop by stop, and
// the angle); any other change shows the new brush at once.
[[nodiscard]] inline Brush interpolate(const Brush& from, const Brush& to, float t) {
  if (from.color() != nullptr && to.color() != nullptr) {
    return interpolate(*from.color(), *to.color(), t);
  }
  const RadialGradient* radial_from = from.radial_gradient();
  const RadialGradient* radial_to = to.radial_gradient();
  if (radial_from != nullptr && radial_to != nullptr &&
      radial_from->stops.size() == radial_to->stops.size()) {
    return Brush(RadialGradient{interpolate(radial_from->stops, radial_to->stops, t)});
  }
  const LinearGradient* linear_from = from.gradient();
  const LinearGradient* linear_to = to.gradient();
  if (linear_from != nullptr && linear_to != nullptr &&
      linear_from->stops.size() == linear_to->stops.size()) {
    return Brush(
        LinearGradient{interpolate(linear_from->angle_degrees, linear_to->angle_degrees, t),
                       interpolate(linear_from->stops, linear_to->stops, t)});
  }
  return to;
}

// Evaluates `target` like a plain binding; when its value changes, the property moves from
// the value it shows to the new one over the transition, one ticker frame at a time. The
// first value is shown at once. Ticks do not re-evaluate `target`.
template <class T>
class AnimatedBinding final : public Binding<T> {
 public:
  AnimatedBinding(Ticker& ticker, std::function<T()> target, std::function<Transition()> transition)
      : ticker_(ticker), transition_(std::move(transition)) {
    target_.set_binding(
        std::make_unique<FunctionBinding<T, std::function<T()>>>(std::move(target)));
  }

  T evaluate(const T& current) override {
    const T& target = target_.get();
    if (!started_) {
      started_ = true;
      to_ = target;
      return to_;
    }
    if (!values_equal(target, to_)) {
      const Ticker::Time now = ticker_.now_untracked();
      from_ = running_ ? sample(now) : current;
      to_ = target;
      start_ = now;
      active_ = transition_();
      if (!running_) {
        ticker_.animation_started();
      }
      running_ = true;
    }
    if (!running_) {
      return to_;
    }
    const Ticker::Time now = ticker_.now_untracked();
    const T value = sample(now);
    if (now - start_ >= active_.delay + active_.duration) {
      running_ = false;  // no longer reads the time: the ticker may go idle
    } else {
      (void)ticker_.now();
    }
    return value;
  }

 private:
  T sample(Ticker::Time now) const {
    const auto elapsed = now - start_ - active_.delay;
    if (elapsed < Ticker::Time{0}) {
      return from_;
    }
    if (elapsed >= active_.duration) {
      return to_;
    }
    const float progress =
        static_cast<float>(elapsed.count()) / static_cast<float>(active_.duration.count());
    return interpolate(from_, to_, active_.easing.apply(progress));
  }

  Ticker& ticker_;
  detail::Cell<T> target_;
  std::function<Transition()> transition_;
  T from_{};
  T to_{};
  Ticker::Time start_{};
  Transition active_;
  bool started_ = false;
  bool running_ = false;
};

// `transition` is read when a change starts, so it may itself be bound (a duration that
// drops to 0 while motion is off).
template <class T, class F, class G>
requires std::is_invocable_r_v<Transition, G>
void set_animated_binding(Property<T>& property, Ticker& ticker, F&& target, G&& transition) {
  property.set_binding(std::make_unique<AnimatedBinding<T>>(
      ticker, std::function<T()>(std::forward<F>(target)),
      std::function<Transition()>(std::forward<G>(transition))));
}

template <class T, class F>
void set_animated_binding(Property<T>& property, Ticker& ticker, F&& target,
                          Transition transition) {
  set_animated_binding(property, ticker, std::forward<F>(target),
                       [transition] { return transition; });
}

}  // namespace qm::ui
