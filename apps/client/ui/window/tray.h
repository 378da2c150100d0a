#pragma once

#include <memory>

#include "ui/property/callback.h"

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace qm::client {

// The notification-area icon that stays for the whole life of the process: a click or
// "Открыть Quillmoor" brings the window back, "Выйти из Quillmoor" ends the program.
// UI thread only; needs a QApplication.
class Tray {
 public:
  static constexpr char kTooltip[] = "Quillmoor — общение с друзьями";
  static constexpr char kOpenTitle[] = "Открыть Quillmoor";
  static constexpr char kQuitTitle[] = "Выйти из Quillmoor";

  // Builds the icon and its menu and shows the icon: where no tray host runs yet (a session
  // whose panel starts after the program), the toolkit embeds it as soon as one appears.
  explicit Tray(const QIcon& icon);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // True while the icon actually sits in a tray, so that a hidden window can be brought back;
  // closing the window must otherwise minimise it.
  [[nodiscard]] bool can_bring_window_back() const;

  ui::Callback<void()>& open_requested() { return open_requested_; }
  ui::Callback<void()>& quit_requested() { return quit_requested_; }

  // The menu's entries, in order, for tests and accessibility: open, separator, quit.
  [[nodiscard]] QMenu& menu() { return *menu_; }
  [[nodiscard]] const QSystemTrayIcon& icon() const { return *icon_; }

 private:
  ui::Callback<void()> open_requested_;
  ui::Callback<void()> quit_requested_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace qm::client
