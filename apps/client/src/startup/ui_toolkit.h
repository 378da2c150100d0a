#pragma once

#include <memory>

#include "runtime/ui_poster.h"

class QApplication;

namespace qm::client {

// The QApplication. Where the toolkit cannot start (no display it can reach) it would abort the
// process; instead the failure ends the process the way every start-up failure does: "Quillmoor: "
// and the toolkit's reason on standard error, no message box (it could not be shown), exit code
// 1. UI thread only.
[[nodiscard]] std::unique_ptr<QApplication> start_application(int& argc, char** argv);

// The UI thread's toolkit objects, made in the one order that works: the dispatcher after the
// application, so that it sees the event loop end and drops whatever is posted afterwards.
struct UiToolkit {
  UiToolkit(int& argc, char** argv);
  ~UiToolkit();
  UiToolkit(const UiToolkit&) = delete;
  UiToolkit& operator=(const UiToolkit&) = delete;

  std::unique_ptr<QApplication> application;
  runtime::UiDispatcher dispatcher;  // after the application: made after it, gone before it
};

}  // namespace qm::client
