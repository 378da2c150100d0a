#pragma once

#include <QCoreApplication>
#include <memory>

#include "main_window.h"
#include "runtime/ui_poster.h"
#include "test_window.h"

namespace qm::client::testing {

// A main window on a Qt event loop, for tests of what is posted to it.
struct WindowOnEventLoop {
  int argc = 1;
  char name[13] = "client_tests";
  char* argv[2] = {name, nullptr};
  QCoreApplication application{argc, argv};
  runtime::UiDispatcher dispatcher;
  ui::EventStepQueue steps;
  std::shared_ptr<MainWindow> window = make_test_window(steps);
};

}  // namespace qm::client::testing
