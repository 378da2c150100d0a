/*
 * Walks the main window through a fixed list of dialogs, one step per timer shot on the Qt event
 * loop. Each step opens one dialog through the window's states and then schedules the next step
 * after `dwell`. Between steps the walk holds only the window handle and upgrades it at each step,
 * so it ends when the window is gone or when the list runs out.
 */
#include "client/src/startup/dialog_tour.h"

#include <QTimer>
#include <array>
#include <cstddef>

namespace qm::client {
namespace {

// The order of the walk. The final none entry goes through the default case and leaves no dialog
// active.
constexpr std::array kTour{Dialog::settings,
                           Dialog::new_channel,
                           Dialog::invite,
                           Dialog::join_link,
                           Dialog::channel_management,
                           Dialog::confirm_delete_channel,
                           Dialog::confirm_remove_member,
                           Dialog::confirm_revoke_invites,
                           Dialog::user_volume,
                           Dialog::none};

// Four dialogs open through their own helpers; every other entry is set as the active dialog
// directly.
void show_step(const MainWindow& window, Dialog dialog) {
  const WindowStates& states = window.states();
  switch (dialog) {
    case Dialog::settings:
      states.open_settings_dialog();
      return;
    case Dialog::new_channel:
      states.open_create_channel_dialog();
      return;
    case Dialog::invite:
      states.open_invite_dialog();
      return;
    case Dialog::user_volume:
      // The volume dialog needs a member to show, so the walk gives it a fixed id, name and volume
      // of 100.
      states.open_user_volume_dialog("tour", "Гость", 100);
      return;
    default:
      states.dialogs.active_dialog.set(dialog);
      return;
  }
}

void tour_from(WindowHandle handle, std::chrono::milliseconds dwell, std::size_t step) {
  auto window = handle.upgrade();
  // Example: with ten entries, step 10 ends the walk once the none step has had its dwell.
  if (!window || step == kTour.size()) return;
  show_step(*window, kTour[step]);
  // The closure keeps the handle, not the upgraded window.
  QTimer::singleShot(
      dwell, [handle = std::move(handle), dwell, step] { tour_from(handle, dwell, step + 1); });
}

}  // namespace

void tour_every_dialog(WindowHandle window, std::chrono::milliseconds dwell) {
  tour_from(std::move(window), dwell, 0);
}

}  // namespace qm::client
