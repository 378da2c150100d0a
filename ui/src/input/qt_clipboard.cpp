/*
 * Reads and writes plain text on the system clipboard through Qt's application clipboard, using
 * the main clipboard mode rather than the selection.
 */
#include "ui/input/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace qm::ui {

std::optional<std::string> QtClipboard::text() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (data == nullptr || !data->hasText()) {
    return std::nullopt;
  }
  return data->text().toStdString();
}

void QtClipboard::set_text(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

}  // namespace qm::ui
