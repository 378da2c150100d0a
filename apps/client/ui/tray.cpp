/*
 * Shows the client's logo in the system tray with a menu whose open and quit entries call the
 * matching request callbacks. A single or double click on the icon also asks to open the window.
 * The constructor builds the menu, the icon and their connections once and then shows the icon.
 * can_bring_window_back reports whether the tray icon can restore a hidden window.
 */
#include "tray.h"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

#include "logo.h"

namespace qm::client {
namespace {

// Renders the logo SVG into transparent square images of five sizes and adds each one, so the
// platform can pick the size closest to its tray.
QIcon logo_icon() {
  QSvgRenderer renderer(QByteArray(kLogoSvg.data(), static_cast<qsizetype>(kLogoSvg.size())));
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace

// The menu exists before it is attached to the icon, and each connection captures this, so the
// callbacks run on this Tray.
Tray::Tray() : menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>()) {
  QObject::connect(menu_->addAction(QString::fromUtf8(kOpenTitle)), &QAction::triggered,
                   [this] { open_requested_.call(); });
  menu_->addSeparator();
  QObject::connect(menu_->addAction(QString::fromUtf8(kQuitTitle)), &QAction::triggered,
                   [this] { quit_requested_.call(); });

  icon_->setIcon(logo_icon());
  icon_->setToolTip(QString::fromUtf8(kTooltip));
  icon_->setContextMenu(menu_.get());
  QObject::connect(
      icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a single or double click opens the window; any other activation reason is ignored
        // here.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
          open_requested_.call();
        }
      });
  icon_->show();
}

Tray::~Tray() = default;

// Both must hold: the icon is shown and the desktop offers a system tray.
bool Tray::can_bring_window_back() const {
  return icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace qm::client
