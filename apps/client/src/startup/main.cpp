/*
 * Runs the client and turns a failure into exit code 1. The error text goes to standard error and,
 * where a display can be expected, into a critical message box.
 */
#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>

#include "client/src/startup/app.h"
#include "client/src/startup/ui_toolkit.h"

namespace {

// A box needs someone to close it: on a headless platform it would only hang the exit.
bool can_show_boxes() {
  // The platform variable takes precedence over the display variables; offscreen and minimal leave
  // no one to close a box.
  if (const char* platform = std::getenv("QT_QPA_PLATFORM")) {
    return std::string_view(platform) != "offscreen" && std::string_view(platform) != "minimal";
  }
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

void show_failure_box(int& argc, char** argv, const qm::client::RunError& error) {
  if (!can_show_boxes()) return;
  std::unique_ptr<QApplication> application;
  // A box needs an application. One is made here only when none exists, and it is destroyed when
  // this function returns.
  if (!QApplication::instance()) application = qm::client::start_application(argc, argv);
  const std::string text =
      (error.account_restored
           ? "Аккаунт восстановлен, но Quillmoor не удалось запустить заново. Запусти Quillmoor "
             "ещё раз.\n\n"
           : "Не удалось запустить приложение. Ключ не был заменён.\n\n") +
      error.text;
  QMessageBox::critical(nullptr, "Quillmoor", QString::fromStdString(text));
}

}  // namespace

int main(int argc, char** argv) {
  auto result = qm::client::run(argc, argv);
  if (result) return 0;
  std::cerr << "Quillmoor: " << result.error().text << '\n';
  show_failure_box(argc, argv, result.error());
  return 1;
}
