#pragma once

#include <memory>

#include "client/ui/window/main_window.h"

namespace qm::client::testing {

// A main window without a platform window: its trackers run when the test runs `steps`.
inline std::shared_ptr<MainWindow> make_test_window(ui::EventStepQueue& steps) {
  auto context = std::make_shared<ui::TreeContext>();
  context->step_queue = &steps;
  return MainWindow::create(std::move(context));
}

}  // namespace qm::client::testing
