/*
 * Tests easing curves and animated property bindings driven by a Ticker. set_animated_binding runs
 * its target expression only when that expression's inputs change. Advancing the ticker's clock
 * then moves the shown value from where it stands toward the new target over the Transition's
 * delay and duration, with progress eased and clamped to 0..1. The ticker calls its wake callback
 * when an animation starts, and reports animating() until the last one ends.
 */
#include <gtest/gtest.h>

#include "ui/anim/animated.h"
#include "ui/anim/easing.h"
#include "ui/anim/ticker.h"

namespace qm::ui {
namespace {

using std::chrono::milliseconds;

TEST(Easing, CurvesAtChosenPoints) {
  EXPECT_FLOAT_EQ(Easing::linear().apply(0.25F), 0.25F);
  const Easing ease_out = Easing::ease_out();
  EXPECT_NEAR(ease_out.apply(0), 0, 1e-6);
  EXPECT_NEAR(ease_out.apply(1), 1, 1e-6);
  // Values at 0.5 and 0.25 pin the ease-out curve to within 1e-4.
  EXPECT_NEAR(ease_out.apply(0.5F), 0.68464, 1e-4);
  EXPECT_NEAR(ease_out.apply(0.25F), 0.37814, 1e-4);
  EXPECT_FLOAT_EQ(Easing::linear().apply(1.5F), 1);  // progress is clamped
}

struct AnimationFixture : ::testing::Test {
  // The clock starts at 1000 ms, which the helper at() offsets by.
  Ticker ticker{milliseconds(1000)};
  Property<bool> open{false};
  Property<float> height;
  int target_runs = 0;
  int wakes = 0;

  void SetUp() override {
    ticker.set_wake([this] { ++wakes; });
    set_animated_binding(
        height, ticker,
        [this] {
          ++target_runs;
          // Changing open moves the target between 98 and 146.
          return open.get() ? 146.0F : 98.0F;
        },
        Transition{.duration = milliseconds(160)});
  }

  float at(int ms) {
    ticker.advance_to(milliseconds(1000 + ms));
    return height.get();
  }
};

TEST_F(AnimationFixture, MovesLinearlyOverTheDurationThenStopsTheClock) {
  EXPECT_FLOAT_EQ(height.get(), 98);  // the first value is shown at once
  EXPECT_FALSE(ticker.animating());

  open.set(true);
  EXPECT_FLOAT_EQ(at(0), 98);
  EXPECT_TRUE(ticker.animating());
  EXPECT_EQ(wakes, 1);
  // Linear over 160 ms: 98 + 48 × 40/160 = 110, and at 80 ms 98 + 24 = 122.
  EXPECT_FLOAT_EQ(at(40), 110);
  EXPECT_FLOAT_EQ(at(80), 122);
  EXPECT_FLOAT_EQ(at(160), 146);
  EXPECT_FALSE(ticker.animating());
  EXPECT_FLOAT_EQ(at(400), 146);
  // One run for the first value and one for the change to open.
  EXPECT_EQ(target_runs, 2);  // frames do not re-run the expression
}

TEST_F(AnimationFixture, ChangeMidwayStartsFromTheShownValue) {
  (void)height.get();
  open.set(true);
  (void)at(0);
  EXPECT_FLOAT_EQ(at(80), 122);
  // The new animation starts from the shown 122 at 80 ms, so the value does not jump back.
  open.set(false);
  EXPECT_FLOAT_EQ(height.get(), 122);
  // Halfway through the 160 ms return, 122 − 24 × 0.5 = 110.
  EXPECT_FLOAT_EQ(at(160), 98 + 24 * 0.5F);
  EXPECT_FLOAT_EQ(at(240), 98);
}

TEST(Animation, DelayEasingAndZeroDuration) {
  Ticker ticker;
  Property<float> target{0};
  Property<int> duration_ms{100};
  Property<float> value;
  set_animated_binding(
      value, ticker, [&] { return target.get(); },
      [&] {
        // The transition is a lambda, so each change reads the current duration_ms.
        return Transition{.delay = milliseconds(50),
                          .duration = milliseconds(duration_ms.get()),
                          .easing = Easing::ease_out()};
      });
  EXPECT_FLOAT_EQ(value.get(), 0);
  target.set(100);
  EXPECT_FLOAT_EQ(value.get(), 0);
  ticker.advance_to(milliseconds(40));
  EXPECT_FLOAT_EQ(value.get(), 0);  // still in the delay
  ticker.advance_to(milliseconds(100));
  // 50 ms past the 50 ms delay is progress 0.5, so ease_out gives 0.68464 × 100.
  EXPECT_NEAR(value.get(), 68.464F, 0.01F);
  ticker.advance_to(milliseconds(150));
  EXPECT_FLOAT_EQ(value.get(), 100);

  duration_ms.set(0);
  ticker.advance_to(milliseconds(1000));
  target.set(-5);
  // The delay still applies; a zero duration then jumps.
  EXPECT_FLOAT_EQ(value.get(), 100);
  ticker.advance_to(milliseconds(1050));
  // The change came at 1000 ms, so the delay ends at 1050, and a zero duration lands on −5 at
  // once.
  EXPECT_FLOAT_EQ(value.get(), -5);
  EXPECT_FALSE(ticker.animating());
}

TEST(Animation, ColoursBlend) {
  Ticker ticker;
  Property<bool> hovered{false};
  Property<Brush> fill;
  set_animated_binding(
      fill, ticker,
      [&] { return hovered.get() ? Brush(Color::from_rgb(0xFFFFFF)) : Brush(Color::from_rgb(0)); },
      Transition{.duration = milliseconds(100)});
  (void)fill.get();
  hovered.set(true);
  (void)fill.get();
  ticker.advance_to(milliseconds(50));
  // Each channel of black and white at half progress gives 0x80.
  EXPECT_EQ(fill.get(), Brush(Color::from_rgb(0x808080)));
}

TEST(Animation, GradientsOfOneShapeBlendStopByStop) {
  const Brush dim(RadialGradient{{{Color::from_argb(0x00000000), 0}, {kTransparent, 1}}});
  const Brush bright(RadialGradient{{{Color::from_argb(0x80FF0000), 0.2F}, {kTransparent, 1}}});
  // Stop by stop: alpha 0→0x80 gives 0x40, red 0→0xFF gives 0x80, and position 0→0.2 gives 0.1.
  EXPECT_EQ(interpolate(dim, bright, 0.5F),
            Brush(RadialGradient{{{Color::from_argb(0x40800000), 0.1F}, {kTransparent, 1}}}));
  const Brush up(LinearGradient{0, {{Color::from_rgb(0), 0}, {Color::from_rgb(0xFFFFFF), 1}}});
  const Brush down(LinearGradient{180, {{Color::from_rgb(0xFFFFFF), 0}, {Color::from_rgb(0), 1}}});
  EXPECT_EQ(
      interpolate(up, down, 0.5F),
      Brush(LinearGradient{90, {{Color::from_rgb(0x808080), 0}, {Color::from_rgb(0x808080), 1}}}));
  // Another kind or another number of stops: the new brush at once.
  EXPECT_EQ(interpolate(dim, up, 0.5F), up);
  // A plain colour and a gradient are different kinds, so the target wins outright.
  EXPECT_EQ(interpolate(Brush(Color::from_rgb(0)), bright, 0.5F), bright);
  const Brush three(RadialGradient{{{kTransparent, 0}, {kTransparent, 0.5F}, {kTransparent, 1}}});
  EXPECT_EQ(interpolate(dim, three, 0.5F), three);
}

}  // namespace
}  // namespace qm::ui
