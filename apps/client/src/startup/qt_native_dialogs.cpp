/*
 * Implements NativeDialogs with Qt's static message boxes and file dialogs, each opened with no
 * parent window. Every method takes a hold from the dispatcher for the whole call. The hold is
 * released when the method returns, after the dialog has closed.
 */
#include <QFileDialog>
#include <QMessageBox>
#include <QString>

#include "client/src/startup/native_dialogs.h"

namespace qm::client {
namespace {

QString to_qt(const std::string& text) { return QString::fromStdString(text); }

QString filter_text(const FileFilter& filter) {
  // Example: name "Quillmoor backup" and extension "qmbackup" give "Quillmoor backup
  // (*.qmbackup)".
  return to_qt(filter.name + " (*." + filter.extension + ")");
}

std::optional<std::filesystem::path> chosen_path(const QString& path) {
  // Qt returns an empty string when the person cancels.
  if (path.isEmpty()) return std::nullopt;
  // toStdString gives UTF-8, and the path is built from those bytes.
  return std::filesystem::path(path.toStdString());
}

class QtDialogs final : public NativeDialogs {
 public:
  explicit QtDialogs(runtime::UiDispatcher& dispatcher) : dispatcher_(dispatcher) {}

  void show_error(const std::string& title, const std::string& text) override {
    const runtime::UiHold hold = dispatcher_.hold();
    QMessageBox::critical(nullptr, to_qt(title), to_qt(text));
  }

  bool ask_yes_no(const std::string& title, const std::string& text) override {
    const runtime::UiHold hold = dispatcher_.hold();
    QMessageBox box(QMessageBox::Information, to_qt(title), to_qt(text),
                    QMessageBox::Yes | QMessageBox::No);
    // Any way of closing the box other than Yes counts as No.
    return box.exec() == QMessageBox::Yes;
  }

  std::optional<std::filesystem::path> choose_save_file(const std::string& proposed_name,
                                                        const FileFilter& filter) override {
    const runtime::UiHold hold = dispatcher_.hold();
    return chosen_path(
        QFileDialog::getSaveFileName(nullptr, {}, to_qt(proposed_name), filter_text(filter)));
  }

  std::optional<std::filesystem::path> choose_open_file(const FileFilter& filter) override {
    const runtime::UiHold hold = dispatcher_.hold();
    // The caption and the starting folder are left empty, so Qt chooses them.
    return chosen_path(QFileDialog::getOpenFileName(nullptr, {}, {}, filter_text(filter)));
  }

 private:
  runtime::UiDispatcher& dispatcher_;
};

}  // namespace

std::unique_ptr<NativeDialogs> make_qt_dialogs(runtime::UiDispatcher& dispatcher) {
  return std::make_unique<QtDialogs>(dispatcher);
}

}  // namespace qm::client
