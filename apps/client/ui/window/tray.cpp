/*
 * Builds the notification-area icon with a three-entry context menu (open, separator, quit) and
 * forwards the menu choices and clicks on the icon to the `open_requested` and `quit_requested`
 * callbacks. The menu and icon are held through `unique_ptr`, so the header needs only forward
 * declarations.
 */
#include "client/ui/window/tray.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include "client/ui/window/logo.h"

namespace qm::client {
Tray::Tray(const QIcon& icon)
    : menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>()) {
  QObject::connect(menu_->addAction(QString::fromUtf8(kOpenTitle)), &QAction::triggered,
                   [this] { open_requested_.call(); });
  menu_->addSeparator();
  QObject::connect(menu_->addAction(QString::fromUtf8(kQuitTitle)), &QAction::triggered,
                   [this] { quit_requested_.call(); });

  icon_->setIcon(icon);
  icon_->setToolTip(QString::fromUtf8(kTooltip));
  icon_->setContextMenu(menu_.get());
  QObject::connect(
      icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a single click or a double click opens the window; every other activation reason,
        // such as the one for the context menu, is ignored.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
          open_requested_.call();
        }
      });
  icon_->show();
}

Tray::~Tray() = default;

bool Tray::can_bring_window_back() const {
  // A shown icon with no running tray host cannot be clicked, so both conditions must hold.
  return icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace qm::client
