#pragma once

#include <string>

#include "ui/model/component.h"
#include "ui/model/items.h"
#include "ui/property/callback.h"
#include "ui/property/property.h"

namespace qm::client {

// The first-run screen, shown over the whole window instead of the workspace while
// onboarding lasts. For now a shell: its background and the inputs the main window binds;
// the steps fill it in later.
class OnboardingScreen final : public ui::ComponentOf<OnboardingScreen> {
 public:
  using ComponentOf::ComponentOf;

  static ui::NodeDecl declare_tree() { return ui::item<&OnboardingScreen::root_>(); }

  void init() override;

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

 private:
  ui::RectangleItem root_;
};

}  // namespace qm::client
