#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/onboarding/intro_sequence.h"
#include "client/ui/onboarding/onboarding_step_host.h"
#include "client/ui/onboarding/profile_name_step.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/box_layout.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/items.h"
#include "ui/model/repeater.h"
#include "ui/property/callback.h"
#include "ui/property/property.h"
#include "ui/widgets/icon.h"

namespace qm::client {

// One of the nine dots on the onboarding background; its number is its row. It reads the
// screen's size, 0 once the screen is gone.
class OnboardingStepMark final : public ui::RowComponent<OnboardingStepMark, int> {
 public:
  using RowComponent::RowComponent;

  static ui::NodeDecl declare_tree() { return ui::item<&OnboardingStepMark::mark>(); }

  void init() override;

  ui::RectangleItem mark;
};

// The first-run screen, shown over the whole window instead of the workspace while
// onboarding lasts: the background with its glow and marks, and the panel whose body is the
// name step at step 0 and the identity sequence at step 1. It never changes the window's
// state itself: it reads it through its inputs and passes its children's two requests on.
class OnboardingScreen final : public ui::ComponentOf<OnboardingScreen>, public OnboardingStepHost {
 public:
  using ComponentOf::ComponentOf;

  static constexpr float kPanelHeight = 524;
  static constexpr int kMarkCount = 9;

  static ui::NodeDecl declare_tree();
  static constexpr auto dynamic_parts() {
    return ui::DynamicParts<&OnboardingScreen::marks, &OnboardingScreen::name_step,
                            &OnboardingScreen::sequence>{};
  }

  void init() override;

  static ui::A11yList accessible_parts();

  // The window's shared state, which the main window hands over before init; none for a
  // screen built on its own.
  void attach(UiState& ui) { ui_ = &ui; }
  [[nodiscard]] UiState* ui_state() const override { return ui_; }
  [[nodiscard]] float screen_width() const override { return width.get(); }
  [[nodiscard]] float sequence_progress() const override { return onboarding_progress.get(); }
  [[nodiscard]] std::string sequence_digits() const override { return identity_digits.get(); }
  [[nodiscard]] std::string name_error() const override { return onboarding_error.get(); }
  [[nodiscard]] ui::Property<std::string>& typed_name() override { return entered_name; }
  void save_name(std::string name) override { save_profile_name.call(std::move(name)); }
  void finish() override { finish_onboarding.call(); }

  // Inputs, bound by the main window when it builds the screen.
  ui::Property<float> width;
  ui::Property<float> height;
  ui::Property<int> onboarding_step;
  ui::Property<std::string> nickname;
  ui::Property<float> onboarding_progress;
  ui::Property<std::string> identity_digits;
  ui::Property<std::string> onboarding_error;
  // The name typed in the name step; kept while the step comes and goes.
  ui::Property<std::string> entered_name;
  ui::Callback<void()> finish_onboarding;
  ui::Callback<void(std::string)> save_profile_name;

  // The panel's width P and its rows' width I.
  ui::Property<float> panel_width;
  ui::Property<float> inner_width;
  // The panel's column: header, title, subtitle, the body while one exists, the note.
  ui::Property<ui::BoxLayout> panel_rows;

  // In tree order.
  ui::RectangleItem root;
  ui::RectangleItem glow;
  ui::Repeater<OnboardingStepMark> marks;
  ui::TextItem brand;
  ui::TextItem tagline;
  ui::RectangleItem panel;
  ui::TextItem slogan;
  ui::EmptyItem header_row;
  ui::TextItem title;
  ui::TextItem subtitle;
  ui::Conditional<ProfileNameStep> name_step{[this](ProfileNameStep& s) {
    s.attach(*this);
    place_body(s.form.root);
  }};
  ui::Conditional<IntroSequence> sequence{[this](IntroSequence& s) {
    s.attach(*this);
    place_body(s.root);
  }};
  ui::EmptyItem note_row;
  ui::RectangleItem logo_tile;
  ui::EmptyItem header_column;
  ui::ImageItem logo;
  ui::TextItem kicker;
  ui::TextItem step_path;
  ui::Icon key_icon;
  ui::TextItem note;

 private:
  void init_background();
  void init_panel();
  void init_texts();
  // Puts a step's root into the panel's body row.
  void place_body(ui::EmptyItem& body);
  [[nodiscard]] bool body_exists() const;

  UiState* ui_ = nullptr;
};

}  // namespace qm::client
