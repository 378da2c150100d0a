#pragma once

#include <boost/system/result.hpp>
#include <memory>
#include <string>

#include "runtime/ui_poster.h"

class QApplication;

namespace qm::client {

// Whether the UI toolkit can start here, found out in a child process: without a display it
// reaches, the toolkit ends the whole process with an abort instead of reporting an error. The
// error is the toolkit's own text. Call it while the process has no other threads.
[[nodiscard]] boost::system::result<void, std::string> probe_ui_toolkit(int argc, char** argv);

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
