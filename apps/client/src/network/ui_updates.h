#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "client/src/network/workspace.h"

namespace qm::client::network {

// What the network worker shows in the main window; the names are those of the window's updates
// (WindowUpdates), which the application forwards them to. Called on the worker's runtime thread;
// the application implements each update by posting a closure that holds only a weak handle to
// the window, so an update for a closed window, or posted after the event loop ended, does
// nothing. Updates run in the order in which they were called.
class UiUpdates {
 public:
  virtual ~UiUpdates() = default;

  // The status line; also ends the window's busy state.
  virtual void post_status(std::string text) = 0;
  // Ends the busy state only.
  virtual void clear_busy() = 0;
  virtual void apply_snapshot(WorkspaceSnapshot snapshot) = 0;
  virtual void refresh_roster_volumes(std::map<std::string, std::uint16_t> user_volumes) = 0;

  // Connection line: "Подключаемся…" and offline.
  virtual void show_connecting() = 0;
  // Connection line: "Нет соединения · повторим автоматически".
  virtual void show_connection_lost() = 0;
  // Offline and out of voice.
  virtual void show_offline() = 0;

  // Out of voice, with "Голос отключён".
  virtual void show_voice_stopped() = 0;
  // Voice connected and connecting both off, level 0.
  virtual void reset_voice_flags() = 0;
  // A voice retry in `delay_seconds`, or voice off for good when there is none.
  virtual void show_voice_retry(std::optional<std::int64_t> delay_seconds) = 0;
  // A join was asked for: mute and sound-off cleared, connecting.
  virtual void show_voice_join_requested() = 0;
  // Out of voice with "Голос отключён": the room the user wanted has gone.
  virtual void show_voice_off() = 0;
  // The same, for the user's own leave; also ends the busy state.
  virtual void show_voice_left() = 0;
  virtual void show_voice_connecting() = 0;
  virtual void show_voice_connected() = 0;
  // New devices: out of voice until the reconnect.
  virtual void show_devices_applied() = 0;
  virtual void show_microphone_level(float level) = 0;
  // The media link is interrupted (true) or back (false).
  virtual void show_voice_link_state(bool interrupted) = 0;
  virtual void show_microphone_muted(bool muted) = 0;
  // The server did not take a mute change: the microphone is muted whatever was asked.
  virtual void mark_microphone_muted() = 0;
  virtual void show_sound_off(bool off) = 0;

  // Empties the composer if it still holds exactly `sent`.
  virtual void clear_sent_message(std::string sent) = 0;
  virtual void show_invite_link(std::string link) = 0;
  virtual void clear_invite_link() = 0;
  // The join dialog's redeem ended; on a successful reload the dialog is emptied and closed.
  virtual void finish_redeem(bool reloaded) = 0;
  virtual void fail_redeem() = 0;
};

}  // namespace qm::client::network
