#pragma once

#include <string>

#include "client/ui/window/ui_state.h"
#include "ui/property/property.h"

namespace qm::client {

// What the onboarding screen hands its two steps (the name step and the identity sequence)
// when it builds them: its inputs, read tracked, and its two requests. The screen outlives
// its steps' use of it.
class OnboardingStepHost {
 public:
  // The window's shared state; none for a screen built on its own.
  [[nodiscard]] virtual UiState* ui_state() const = 0;
  [[nodiscard]] virtual float screen_width() const = 0;
  [[nodiscard]] virtual float sequence_progress() const = 0;
  [[nodiscard]] virtual std::string sequence_digits() const = 0;
  [[nodiscard]] virtual std::string name_error() const = 0;
  // The name typed in the name step, kept by the screen while the step comes and goes.
  [[nodiscard]] virtual ui::Property<std::string>& typed_name() = 0;
  virtual void save_name(std::string name) = 0;
  virtual void finish() = 0;

 protected:
  OnboardingStepHost() = default;
  OnboardingStepHost(const OnboardingStepHost&) = default;
  OnboardingStepHost& operator=(const OnboardingStepHost&) = default;
  ~OnboardingStepHost() = default;
};

}  // namespace qm::client
