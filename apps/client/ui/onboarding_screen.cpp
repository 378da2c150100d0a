/*
 * Gives the screen's root a fixed dark background and sizes it from the width and height inputs.
 */
#include "onboarding_screen.h"

namespace qm::client {

void OnboardingScreen::init() {
  root_.background.set(ui::Color::from_rgb(0x100D1B));
  root_.width.set_binding([this] { return width.get(); });
  root_.height.set_binding([this] { return height.get(); });
}

}  // namespace qm::client
