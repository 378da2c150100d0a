#pragma once

#include <string>

#include "ui/property/callback.h"
#include "ui/property/property.h"

namespace qm::client {

// The first run: whether it lasts, its step, the key being made and the name chosen.
// UI thread only.
struct OnboardingState {
  OnboardingState() = default;
  OnboardingState(const OnboardingState&) = delete;
  OnboardingState& operator=(const OnboardingState&) = delete;

  ui::Property<bool> onboarding_active{false};
  ui::Property<int> onboarding_step{0};
  ui::Property<float> onboarding_progress{0.0f};
  ui::Property<std::string> onboarding_status;
  ui::Property<std::string> identity_preview{"00000000  00000000  00000000"};

  ui::Callback<void()> finish_onboarding;
  ui::Callback<void(std::string)> save_profile_name;
};

}  // namespace qm::client
