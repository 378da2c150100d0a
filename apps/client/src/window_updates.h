#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "main_window.h"
#include "runtime/ui_poster.h"

namespace qm::client {

// What other threads show in the main window. Each call posts one closure to the UI thread that
// runs only if the window still exists then; closures from one caller run in calling order.
// Callable from any thread; cheap to copy.
class WindowUpdates {
 public:
  WindowUpdates(runtime::UiPoster poster, WindowHandle window)
      : poster_(std::move(poster)), window_(std::move(window)) {}

  // A status line for the open dialog and the welcome area; an action has ended.
  void post_status(std::string text) const;
  void clear_busy() const;

  void show_nickname(std::string nickname) const;
  void show_server_url(std::string url) const;
  void set_update_busy(bool busy) const;

  void show_connecting() const;
  void show_connection_lost() const;
  void show_offline() const;

  void show_voice_join_requested() const;
  void show_voice_off() const;
  void show_voice_left() const;
  void show_voice_stopped() const;
  void reset_voice_flags() const;
  void show_voice_connecting() const;
  void show_voice_connected() const;
  void show_devices_applied() const;
  void show_microphone_level(float level) const;
  void show_voice_link_state(bool interrupted) const;
  void show_microphone_muted(bool muted) const;
  void mark_microphone_muted() const;
  void show_sound_off(bool off) const;
  void show_voice_retry(std::optional<std::int64_t> delay_seconds) const;
  void refresh_roster_volumes(std::map<std::string, std::uint16_t> volumes) const;

  // Clears the composer only if it still holds the text that was sent.
  void clear_sent_message(std::string sent) const;
  void show_invite_link(std::string link) const;
  void clear_invite_link() const;
  void finish_redeem(bool reloaded) const;
  void fail_redeem() const;

  // Runs `update` on the UI thread with the window, if it still exists by then.
  template <class F>
  void post(F&& update) const {
    poster_.post([window = window_, update = std::forward<F>(update)]() mutable {
      if (std::shared_ptr<MainWindow> strong = window.upgrade()) update(*strong);
    });
  }

 private:
  runtime::UiPoster poster_;
  WindowHandle window_;
};

}  // namespace qm::client
