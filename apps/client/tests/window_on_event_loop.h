#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <memory>

#include "client/ui/testing/test_window.h"
#include "client/ui/window/main_window.h"
#include "runtime/ui_poster.h"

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

// Runs the event loop until `done` holds: work on another thread has finished and its report
// reached the window. The guard only keeps a broken test from hanging; the bounded waits let a
// test whose work needs no event to go on see `done` change.
template <class Done>
void run_events_until(Done done) {
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(30'000);
  while (!done() && guard.isActive()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
}

}  // namespace qm::client::testing
