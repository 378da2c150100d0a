#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/ui/onboarding/onboarding_step_host.h"
#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "ui/model/component.h"
#include "ui/model/items.h"
#include "ui/property/callback.h"
#include "ui/property/property.h"

namespace qm::client {

class IntroSkipLabel final : public ButtonLabel<IntroSkipLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Пропустить анимацию";
};

// The stage line for a progress p of the identity sequence.
[[nodiscard]] std::string intro_stage_line(double progress);

// The onboarding's second step: changing digits in a card, a bar growing from its middle,
// the stage line and a skip button. It keeps nothing of its own: the core's ticks reach it
// through the screen's inputs, and skipping raises the screen's finish_onboarding. The digits
// are decoration made by the core, never the identity.
class IntroSequence final : public ui::ComponentOf<IntroSequence> {
 public:
  using ComponentOf::ComponentOf;

  static constexpr float kHeight = 192;

  static ui::NodeDecl declare_tree();
  static constexpr auto dynamic_parts() {
    return IconButton<IntroSkipLabel>::dynamic_parts<&IntroSequence::skip>();
  }

  // By the screen before `init`.
  void attach(OnboardingStepHost& screen) { screen_ = &screen; }
  void init() override;

  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
  static ui::A11yList accessible_parts();

  // The screen's values; W 0, progress 0 and no digits once it is gone.
  ui::Property<float> inner_width;
  ui::Property<float> progress;
  ui::Property<std::string> digits;
  // Track width T and fill width F.
  ui::Property<float> track_width;
  ui::Property<float> fill_width;

  // In tree order.
  ui::EmptyItem root;
  ui::RectangleItem card;
  ui::TextItem stage;
  IconButton<IntroSkipLabel> skip;
  ui::TextItem header;
  ui::TextItem digits_text;
  ui::RectangleItem track;
  ui::RectangleItem fill;

 private:
  void init_card();
  void init_skip();
  OnboardingStepHost* screen_ = nullptr;
};

}  // namespace qm::client
