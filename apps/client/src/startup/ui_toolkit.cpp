#include "client/src/startup/ui_toolkit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace qm::client {
namespace {

// What the platform layer said while the application was being made: its fatal message alone
// ("no Qt platform plugin could be initialized") does not name the reason.
std::string platform_messages;  // UI thread only, and only while start_application runs

void report_start_failure(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
  const std::string text = message.toStdString();
  if (type != QtFatalMsg) {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type != QtDebugMsg && context.category &&
        std::string_view(context.category).starts_with("qt.qpa")) {
      platform_messages += text + " ";
    }
    return;
  }
  // The toolkit's own text up to the list of platforms it could have used.
  const std::string reason = platform_messages + text.substr(0, text.find("\n\n"));
  std::fprintf(stderr, "Quillmoor: %s\n", reason.c_str());
  std::fflush(stderr);
  // Nothing of the program runs yet that could lose data: the lock goes with the process.
  std::_Exit(1);
}

}  // namespace

std::unique_ptr<QApplication> start_application(int& argc, char** argv) {
  const QtMessageHandler previous = qInstallMessageHandler(report_start_failure);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(previous);
  platform_messages.clear();
  return application;
}

UiToolkit::UiToolkit(int& argc, char** argv) : application(start_application(argc, argv)) {
  QGuiApplication::setQuitOnLastWindowClosed(false);
}

UiToolkit::~UiToolkit() = default;

}  // namespace qm::client
