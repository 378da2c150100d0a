/*
 * Builds the onboarding's name step: a one-field form with a caption, a hint line under it and a
 * create button, all sized from the host screen's width. `attach` must hand over the host before
 * `init`, since every binding reads it. Return in the field and a click on the button both raise
 * `submit_name` with the field's current text, and that reaches the host's `save_name` only while
 * the step still has a parent. The hint shows the host's error text, or the fixed hint when there
 * is none. `size_limits` gives the layout the form's height and the widest of the texts and the
 * button.
 */
#include "client/ui/onboarding/profile_name_step.h"

#include <algorithm>

#include "client/ui/onboarding/onboarding_geometry.h"
#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"
#include "ui/input/input_dispatcher.h"
#include "ui/layout/text_limits.h"
#include "ui/model/item_walk.h"

namespace qm::client {
namespace {

using S = ProfileNameStep;
using F = OneFieldDialog;

// Heights and spacing handed to the form's layout; kButtonMinWidth also floors the button's width
// and the step's horizontal minimum.
constexpr float kFieldHeight = 50;
constexpr float kHintHeight = 30;
constexpr float kButtonHeight = 48;
constexpr float kButtonMinWidth = 64;
constexpr float kRowSpacing = 10;

}  // namespace

ui::NodeDecl ProfileNameStep::declare_tree() {
  return F::declare_tree<&S::form>(F::field_tree<&S::form>(), {ui::accessible_item<&S::hint>()},
                                   CreateButton::declare_tree<&S::button>());
}

ui::A11yList ProfileNameStep::accessible_parts() {
  return ui::accessible(ui::a11y<&S::form>(), ui::a11y<&S::hint>(), ui::a11y<&S::button>());
}

void ProfileNameStep::init() {
  // Every binding below dereferences screen_, so the step cannot run without its host.
  if (screen_ == nullptr) {
    ui::fatal("a name step outside its onboarding screen");
  }
  // The host's width is read through the parent, so the step's rows shrink or grow with the
  // window.
  inner_width.set_binding([this] {
    return onboarding_inner_width(
        from_parent<ui::Component>([this](ui::Component&) { return screen_->screen_width(); }));
  });
  // A submit that arrives once the step has no parent is dropped rather than forwarded.
  submit_name.set_handler([this](std::string name) {
    if (parent<ui::Component>()) {
      screen_->save_name(std::move(name));
    }
  });
  // ui is null for a screen built on its own; the input then stays enabled and the button gets no
  // init.
  UiState* ui = screen_->ui_state();
  init_form(ui);
  init_hint();
  init_button(ui);
  // Every build of the step, the first and one after a failed finish, starts typing at once.
  form.entry.field.focus(*this);
}

void ProfileNameStep::init_form(UiState* ui) {
  ui::TextItem& caption = form.lead;
  caption.text.set_constant("ТВОЁ ИМЯ");
  caption.font_size.set_constant(theme::text_size::kCaption);
  caption.color.set_constant(theme::onboarding::kNameCaption);
  caption.letter_spacing.set_constant(1);
  form.init(*this, ui, std::string(kPlaceholder),
            {.width = [this] { return inner_width.get(); },
             .spacing = kRowSpacing,
             .field_height = kFieldHeight,
             .button_height = kButtonHeight},
            form.entry.frame, {{&hint, [](float) { return kHintHeight; }}}, button.root);

  ui::TextInputItem& input = form.entry.field.input;
  // The step's input has always reported no height of its own to assistive technologies;
  // its text still centres in the frame.
  input.height.set(0);
  // The field's text is linked to the screen's property, so a rebuilt step opens with the name
  // typed before.
  link_two_way(screen_->typed_name(), input.text);
  if (ui != nullptr) {
    input.enabled.set_binding([ui] { return !ui->modal_open.get(); });
  }
  // Return submits whatever stands in the field, even nothing: the core decides.
  input.accepted.set_handler(
      [this] { submit_name.call(form.entry.field.input.text.get_untracked()); });
}

void ProfileNameStep::init_hint() {
  // The error stays until the core writes another: editing the field does not clear it.
  const auto error = [this] {
    return from_parent<ui::Component>([this](ui::Component&) { return screen_->name_error(); });
  };
  hint.font_size.set_constant(theme::text_size::kCaption);
  hint.wrap.set_constant(ui::TextWrap::WordWrap);
  hint.text.set_binding([error] {
    std::string text = error();
    // An empty error shows kHint in the note colour; any error text replaces it and turns the line
    // to the alert colour.
    return text.empty() ? std::string(kHint) : text;
  });
  hint.color.set_binding(
      [error] { return ui::Brush(error().empty() ? theme::onboarding::kNote : theme::kAlert); });
}

void ProfileNameStep::init_button(UiState* ui) {
  if (ui == nullptr) {
    return;
  }
  button.init(*this, *ui, {kButtonMinWidth, kButtonHeight}, kFilledButtonStyle);
  // An open dialog is the one thing that disables it: faded, on the dimmed face, inert.
  button.dimmed.set_binding([ui] { return ui->modal_open.get(); });
  // For example, an inner width of 424 gives a 424-wide button; below 64 it stays 64.
  button.root.width.set_binding([this] { return std::max(inner_width.get(), kButtonMinWidth); });
  button.accessible_label.set_constant(std::string(ProfileNameStepLabel::kText));
  button.clicked.set_handler([this] {
    // The click moves focus to the button before submitting, so focus never stays on the field
    // after a click.
    ui::request_focus(*this, ui::item_node(*this, &button.focus));
    submit_name.call(form.entry.field.input.text.get_untracked());
  });
}

ui::SizeLimits ProfileNameStep::size_limits(ui::Orientation orientation) const {
  if (orientation == ui::Orientation::Vertical) {
    // Vertically, the minimum and preferred height are both the form's content height at the
    // current inner width.
    const float height = form.content_height(inner_width.get());
    return ui::SizeLimits{.min = height, .preferred = height};
  }
  // Horizontally, the minimum starts at the button's 64 and grows to the caption's or hint's
  // minimum text width; with no measurer it stays 64.
  float widest = kButtonMinWidth;
  if (const ui::TextMeasurer* measurer = context().measurer) {
    for (const ui::TextItem* text : {&form.lead, &hint}) {
      widest = std::max(widest, ui::text_limits(*measurer, text->style(), text->text.get(),
                                                orientation, ui::kNoWidthLimit, text->width.get())
                                    .min);
    }
  }
  return ui::SizeLimits{.min = widest};
}

}  // namespace qm::client
