#pragma once

#include <string>
#include <string_view>

#include "client/ui/onboarding/onboarding_step_host.h"
#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/widgets/one_field_dialog.h"
#include "ui/model/component.h"
#include "ui/model/items.h"
#include "ui/property/callback.h"
#include "ui/property/property.h"

namespace qm::client {

class ProfileNameStepIcon final : public ButtonIcon<ProfileNameStepIcon, 48> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "arrow";
};

class ProfileNameStepLabel final : public ButtonLabel<ProfileNameStepLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Создать мой профиль";
  static constexpr ButtonLabelStyle kLabelStyle{.font_weight = 600};
};

// The onboarding's first step: the name field, its hint line and the create button. It
// only hands the typed text on; the application core checks it and answers through the
// screen's step and error inputs. The text itself lives in the screen, so it survives the
// step being built again.
class ProfileNameStep final : public ui::ComponentOf<ProfileNameStep> {
 public:
  using ComponentOf::ComponentOf;
  using CreateButton = LabelledIconButton<ProfileNameStepIcon, ProfileNameStepLabel>;

  static constexpr std::string_view kPlaceholder = "Например, LunarFox";
  static constexpr std::string_view kHint = "От 1 до 32 символов · имя можно изменить позже";

  static ui::NodeDecl declare_tree();
  static constexpr auto dynamic_parts() {
    return CreateButton::dynamic_parts<&ProfileNameStep::button>();
  }

  // By the screen before `init`.
  void attach(OnboardingStepHost& screen) { screen_ = &screen; }
  void init() override;

  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
  static ui::A11yList accessible_parts();

  // Raises the screen's save_profile_name; nothing once the screen is gone.
  ui::Callback<void(std::string)> submit_name;
  // The screen's width, 0 once it is gone; every width follows from it.
  ui::Property<float> inner_width;

  // The caption over the field, then the hint, the spacer and the button.
  OneFieldDialog form;
  ui::TextItem hint;
  CreateButton button;

 private:
  void init_form(UiState* ui);
  void init_hint();
  void init_button(UiState* ui);
  OnboardingStepHost* screen_ = nullptr;
};

}  // namespace qm::client
