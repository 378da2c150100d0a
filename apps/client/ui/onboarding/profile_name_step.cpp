#include "client/ui/onboarding/profile_name_step.h"

#include <algorithm>
#include <array>

#include "client/ui/onboarding/onboarding_geometry.h"
#include "client/ui/onboarding/onboarding_screen.h"
#include "client/ui/widgets/caret_viewport.h"
#include "client/ui/widgets/motion.h"
#include "client/ui/widgets/theme.h"
#include "ui/anim/animated.h"
#include "ui/input/input_dispatcher.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"
#include "ui/model/item_walk.h"

namespace qm::client {
namespace {

using S = ProfileNameStep;

constexpr float kFieldHeight = 50;
constexpr float kHintHeight = 30;
constexpr float kButtonHeight = 48;
constexpr float kButtonMinWidth = 64;
constexpr float kRowSpacing = 10;
constexpr float kFieldInset = 13;

enum Row : std::size_t { kCaptionRow, kFieldRow, kHintRow, kSpacerRow, kButtonRow };

}  // namespace

ui::NodeDecl ProfileNameStep::declare_tree() {
  using ui::accessible_item;
  using ui::item;
  return item<&S::root>(
      accessible_item<&S::caption>(),
      item<&S::frame>(
          item<&S::placeholder_visibility>(accessible_item<&S::placeholder>()),
          item<&S::input_area>(item<&S::viewport>(ui::TextField::declare_tree<&S::field>()))),
      accessible_item<&S::hint>(), item<&S::spacer>(), CreateButton::declare_tree<&S::button>());
}

ui::A11yList ProfileNameStep::accessible_parts() {
  return ui::accessible(ui::a11y<&S::caption>(), ui::a11y<&S::placeholder>(),
                        ui::labelled(ui::a11y<&S::field>(), kPlaceholder), ui::a11y<&S::hint>(),
                        ui::a11y<&S::button>());
}

void ProfileNameStep::init() {
  inner_width.set_binding([this] {
    return onboarding_inner_width(
        from_parent<OnboardingScreen>([](OnboardingScreen& s) { return s.width.get(); }));
  });
  submit_name.set_handler([this](std::string name) {
    if (const auto screen = parent<OnboardingScreen>()) {
      screen->save_profile_name.call(std::move(name));
    }
  });
  init_column();
  init_field();
  init_button();
  // Every build of the step, the first and one after a failed finish, starts typing at once.
  field.focus(*this);
}

float ProfileNameStep::caption_height() const {
  const ui::TextMeasurer* measurer = context().measurer;
  if (measurer == nullptr) {
    return 0;
  }
  const ui::SizeLimits limits =
      ui::text_limits(*measurer, caption.style(), caption.text.get(), ui::Orientation::Vertical,
                      inner_width.get(), caption.width.get());
  return std::max(limits.min, limits.preferred);
}

void ProfileNameStep::init_column() {
  const auto width = [this] { return inner_width.get(); };
  column.set_binding([this] {
    const std::array<ui::SizeLimits, 5> cells{
        ui::fixed_limits(caption_height()), ui::fixed_limits(kFieldHeight),
        ui::fixed_limits(kHintHeight), ui::SizeLimits{.min = 0, .stretch = 1},
        ui::fixed_limits(kButtonHeight)};
    return ui::solve_box(
        ui::BoxRequest{.length = root.height.get(), .spacing = kRowSpacing, .cells = cells});
  });
  const auto row_y = [this](Row row) {
    return [this, row] { return column.get().cell(row).position; };
  };
  const auto row_height = [this](Row row) {
    return [this, row] { return column.get().cell(row).size; };
  };

  caption.text.set_constant("ТВОЁ ИМЯ");
  caption.font_size.set_constant(theme::text_size::kCaption);
  caption.color.set_constant(theme::onboarding::kNameCaption);
  caption.letter_spacing.set_constant(1);
  caption.y.set_binding(row_y(kCaptionRow));
  caption.width.set_binding(width);
  caption.height.set_binding(row_height(kCaptionRow));

  frame.y.set_binding(row_y(kFieldRow));
  frame.width.set_binding(width);
  frame.height.set_constant(kFieldHeight);

  // The error stays until the core writes another: editing the field does not clear it.
  const auto error = [this] {
    return from_parent<OnboardingScreen>(
        [](OnboardingScreen& s) { return s.onboarding_error.get(); });
  };
  hint.y.set_binding(row_y(kHintRow));
  hint.width.set_binding(width);
  hint.height.set_constant(kHintHeight);
  hint.font_size.set_constant(theme::text_size::kCaption);
  hint.wrap.set_constant(ui::TextWrap::WordWrap);
  hint.text.set_binding([error] {
    std::string text = error();
    return text.empty() ? std::string(kHint) : text;
  });
  hint.color.set_binding(
      [error] { return ui::Brush(error().empty() ? theme::onboarding::kNote : theme::kAlert); });

  spacer.y.set_binding(row_y(kSpacerRow));
  spacer.width.set_binding(width);
  spacer.height.set_binding(row_height(kSpacerRow));

  button.root.y.set_binding(row_y(kButtonRow));
}

void ProfileNameStep::init_field() {
  const auto visible_width = [this] { return inner_width.get() - 2 * kFieldInset; };
  field.init(*this);
  ui::TextInputItem& input = field.input;
  input.font_size.set(theme::text_size::kBody);
  input.color.set(theme::kPrimaryText);
  input.selection_background_color.set(theme::kSelectionFill);
  input.selection_foreground_color.set(theme::kSelectionText);
  input.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  if (const auto screen = parent<OnboardingScreen>()) {
    link_two_way(screen->entered_name, input.text);
    if (UiState* ui = screen->ui_state()) {
      input.enabled.set_binding([ui] { return !ui->modal_open.get(); });
    }
  }
  follow_caret(field, scroll, visible_width, context().measurer);
  // Return submits whatever stands in the field, even nothing: the core decides.
  input.accepted.set_handler([this] { submit_name.call(field.input.text.get_untracked()); });

  placeholder_visibility.clip.set_binding([this] { return !field.input.text.get().empty(); });
  input_area.x.set_constant(kFieldInset);
  input_area.width.set_binding(visible_width);
  input_area.height.set_constant(kFieldHeight);
  viewport.width.set_binding(visible_width);
  viewport.height.set_constant(kFieldHeight);
  placeholder.x.set_constant(kFieldInset);
  placeholder.width.set_binding(visible_width);
  placeholder.height.set_constant(kFieldHeight);
  placeholder.text.set_constant(std::string(kPlaceholder));
  placeholder.font_size.set_constant(theme::text_size::kBody);
  placeholder.color.set_constant(theme::kSecondaryText);
  placeholder.vertical_alignment.set_constant(ui::TextVerticalAlignment::Centre);
  placeholder.overflow.set_constant(ui::TextOverflow::Elide);

  frame.background.set_constant(theme::kFieldFill);
  frame.border_width.set_constant(theme::kBorderWidth);
  frame.border_radius.set_constant(theme::kFieldRadius);
  if (ui::Ticker* ticker = context().ticker) {
    UiState* ui = from_parent<OnboardingScreen>([](OnboardingScreen& s) { return s.ui_state(); });
    const auto transition = [ui] {
      return ui != nullptr ? icon_button_transition(*ui) : ui::Transition{};
    };
    ui::set_animated_binding(
        frame.border_color, *ticker,
        [this] { return ui::Brush(field.has_focus() ? theme::kAccent : theme::kFieldBorder); },
        transition);
  }
}

void ProfileNameStep::init_button() {
  const auto screen = parent<OnboardingScreen>();
  UiState* ui = screen ? screen->ui_state() : nullptr;
  if (ui == nullptr) {
    return;
  }
  button.init(*this, *ui, {kButtonMinWidth, kButtonHeight}, kFilledButtonStyle);
  // An open dialog is the one thing that disables it: faded, on the dimmed face, inert.
  button.dimmed.set_binding([ui] { return ui->modal_open.get(); });
  button.root.width.set_binding([this] { return std::max(inner_width.get(), kButtonMinWidth); });
  button.accessible_label.set_constant(std::string(ProfileNameStepLabel::kText));
  button.clicked.set_handler([this] {
    ui::request_focus(*this, ui::item_node(*this, &button.focus));
    submit_name.call(field.input.text.get_untracked());
  });
}

ui::SizeLimits ProfileNameStep::size_limits(ui::Orientation orientation) const {
  if (orientation == ui::Orientation::Vertical) {
    const float fixed = kFieldHeight + kHintHeight + kButtonHeight + 4 * kRowSpacing;
    return ui::SizeLimits{.min = caption_height() + fixed, .preferred = caption_height() + fixed};
  }
  float widest = kButtonMinWidth;
  if (const ui::TextMeasurer* measurer = context().measurer) {
    for (const ui::TextItem* text : {&caption, &hint}) {
      widest = std::max(widest, ui::text_limits(*measurer, text->style(), text->text.get(),
                                                orientation, ui::kNoWidthLimit, text->width.get())
                                    .min);
    }
  }
  return ui::SizeLimits{.min = widest};
}

}  // namespace qm::client
