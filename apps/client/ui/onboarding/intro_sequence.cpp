/*
 * Lays out the onboarding's identity-sequence block: a card with a header, changing digits and a
 * progress track, a stage line below it and a skip button. init reads inner width, progress and
 * digits through bindings on the OnboardingStepHost given to attach, so attach must run first or
 * init stops with ui::fatal. The fill is the track width times progress, centred in the track, and
 * the stage line changes with progress.
 */
#include "client/ui/onboarding/intro_sequence.h"

#include <algorithm>

#include "client/ui/onboarding/onboarding_geometry.h"
#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

using S = IntroSequence;

constexpr float kCardHeight = 112;
constexpr float kStageY = 124;
constexpr float kStageHeight = 22;
constexpr float kSkipY = 158;
constexpr float kSkipHeight = 34;
constexpr float kSkipMinWidth = 64;
constexpr float kCardInset = 16;

}  // namespace

// Three stages by progress: below 0.4, below 0.8, and the rest. 0.4 already gives the second line
// and a negative value the first; NaN fails both comparisons and gets the third.
std::string intro_stage_line(double progress) {
  if (progress < 0.4) {
    return "01  ·  Профиль создан";
  }
  if (progress < 0.8) {
    return "02  ·  Постоянный ID готов";
  }
  return "03  ·  Добро пожаловать в гнездо";
}

ui::NodeDecl IntroSequence::declare_tree() {
  using ui::accessible_item;
  using ui::item;
  return item<&S::root>(
      item<&S::card>(accessible_item<&S::header>(), accessible_item<&S::digits_text>(),
                     item<&S::track>(item<&S::fill>())),
      accessible_item<&S::stage>(), IconButton<IntroSkipLabel>::declare_tree<&S::skip>());
}

ui::A11yList IntroSequence::accessible_parts() {
  return ui::accessible(ui::a11y<&S::header>(), ui::a11y<&S::digits_text>(), ui::a11y<&S::stage>(),
                        ui::a11y<&S::skip>());
}

void IntroSequence::init() {
  if (screen_ == nullptr) {
    ui::fatal("an identity sequence outside its onboarding screen");
  }
  const auto screen = [this](auto read) {
    return from_parent<ui::Component>([this, &read](ui::Component&) { return read(*screen_); });
  };
  inner_width.set_binding([screen] {
    return onboarding_inner_width(
        screen([](const OnboardingStepHost& s) { return s.screen_width(); }));
  });
  progress.set_binding([screen] {
    return screen([](const OnboardingStepHost& s) { return s.sequence_progress(); });
  });
  digits.set_binding(
      [screen] { return screen([](const OnboardingStepHost& s) { return s.sequence_digits(); }); });
  track_width.set_binding([this] { return inner_width.get() - 2 * kCardInset; });
  // Computed in double. For a 1280-px screen the panel is min(1232, 488) = 488, the inner width
  // 424 and the track 392, and progress 0.5 gives a fill of 196.
  fill_width.set_binding([this] {
    return static_cast<float>(static_cast<double>(track_width.get()) *
                              static_cast<double>(progress.get()));
  });
  init_card();

  const auto width = [this] { return inner_width.get(); };
  // The stage line spans the inner width below the 112-px card.
  stage.y.set_constant(kStageY);
  stage.width.set_binding(width);
  stage.height.set_constant(kStageHeight);
  stage.font_size.set_constant(theme::text_size::kDetail);
  stage.color.set_constant(theme::onboarding::kSequenceStage);
  // Bound to progress, so the line changes as the screen's progress passes 0.4 and 0.8.
  stage.text.set_binding([this] { return intro_stage_line(progress.get()); });
  init_skip();
}

void IntroSequence::init_card() {
  card.width.set_binding([this] { return inner_width.get(); });
  card.height.set_constant(kCardHeight);
  card.background.set_constant(theme::onboarding::kSequenceCardFill);
  card.border_width.set_constant(theme::kBorderWidth);
  card.border_color.set_constant(theme::onboarding::kSequenceCardBorder);
  card.border_radius.set_constant(14);

  header.x.set_constant(kCardInset);
  header.y.set_constant(12);
  header.text.set_constant("IDENTITY / VISUAL SEQUENCE");
  header.font_size.set_constant(theme::text_size::kLabel);
  header.letter_spacing.set_constant(1);
  header.color.set_constant(theme::onboarding::kSequenceHeader);
  // Without a measurer the header gets no width or height binding.
  if (const ui::TextMeasurer* measurer = context().measurer) {
    const auto natural = [this, measurer](ui::Orientation orientation) {
      const ui::SizeLimits limits = ui::text_limits(*measurer, header.style(), header.text.get(),
                                                    orientation, ui::kNoWidthLimit, 0);
      // The larger of the minimum and preferred sizes, measured with no width limit.
      return std::max(limits.min, limits.preferred);
    };
    header.width.set_binding([natural] { return natural(ui::Orientation::Horizontal); });
    header.height.set_binding([natural] { return natural(ui::Orientation::Vertical); });
  }

  digits_text.x.set_constant(kCardInset);
  digits_text.y.set_constant(35);
  digits_text.width.set_binding([this] { return track_width.get(); });
  digits_text.height.set_constant(50);
  digits_text.font_family.set_constant("Consolas");
  digits_text.font_size.set_constant(theme::text_size::kMessage);
  digits_text.color.set_constant(theme::onboarding::kSequenceDigits);
  digits_text.vertical_alignment.set_constant(ui::TextVerticalAlignment::Centre);
  digits_text.text.set_binding([this] { return digits.get(); });

  track.x.set_constant(kCardInset);
  track.y.set_constant(95);
  track.width.set_binding([this] { return track_width.get(); });
  track.height.set_constant(3);
  track.background.set_constant(theme::onboarding::kProgressTrack);
  track.border_radius.set_constant(2);

  // Grows from the middle towards both ends.
  fill.x.set_binding([this] { return (track_width.get() - fill_width.get()) / 2; });
  fill.width.set_binding([this] { return fill_width.get(); });
  fill.height.set_constant(3);
  fill.background.set_constant(theme::onboarding::kProgressFill);
  fill.border_radius.set_constant(2);
}

void IntroSequence::init_skip() {
  // Without the screen's UI state the skip button is never initialised and gets no position or
  // handler.
  UiState* ui = screen_->ui_state();
  if (ui == nullptr) {
    return;
  }
  skip.init(*this, *ui, {kSkipMinWidth, kSkipHeight}, kQuietButtonStyle);
  skip.root.y.set_constant(kSkipY);
  // Never narrower than 64, the skip minimum, even when the inner width is smaller.
  skip.root.width.set_binding([this] { return std::max(inner_width.get(), kSkipMinWidth); });
  skip.accessible_label.set_constant(std::string(IntroSkipLabel::kText));
  // Finishes the screen only while this block still has a parent.
  skip.clicked.set_handler([this] {
    if (parent<ui::Component>()) {
      screen_->finish();
    }
  });
}

// Vertically fixed at kHeight, 192 = skip top 158 + skip height 34; horizontally only a 64-px
// minimum.
ui::SizeLimits IntroSequence::size_limits(ui::Orientation orientation) const {
  return orientation == ui::Orientation::Vertical ? ui::fixed_limits(kHeight)
                                                  : ui::SizeLimits{.min = kSkipMinWidth};
}

}  // namespace qm::client
