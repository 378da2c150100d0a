#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/src/network/ui_updates.h"
#include "client/src/startup/native_dialogs.h"
#include "client/ui/window/main_window.h"
#include "runtime/ui_poster.h"
#include "voice/voice_error.h"

namespace qm::client {

// What other threads show in the main window. Each call posts one closure to the UI thread that
// runs only if the window still exists then; closures from one caller run in calling order.
// Callable from any thread; cheap to copy.
class WindowUpdates final : public network::UiUpdates {
 public:
  WindowUpdates(runtime::UiPoster poster, WindowHandle window)
      : poster_(std::move(poster)), window_(std::move(window)) {}

  // A status line for the open dialog and the welcome area; an action has ended.
  void post_status(std::string text) override;
  void clear_busy() override;
  void apply_snapshot(network::WorkspaceSnapshot snapshot) override;

  // The settings page's device drop-downs, each with its saved choice kept visible.
  void apply_device_lists(std::vector<std::string> inputs, std::vector<std::string> outputs,
                          std::optional<std::string> saved_input,
                          std::optional<std::string> saved_output);
  void show_nickname(std::string nickname);
  void show_server_url(std::string url);
  void set_update_busy(bool busy);

  // Ends an update check or installation that offers nothing to install: one closure clears
  // `running`, the update button's busy mark and shows the text, so the button never looks idle
  // while the flag is still set, nor the flag clear while the button still looks busy. The flag
  // is cleared even when the window is gone by then.
  void finish_update(std::string text, std::shared_ptr<std::atomic<bool>> running);
  // Asks whether to install the downloaded version; Yes runs `install`, which takes the update
  // over. Any other answer ends the update and leaves its files for later. No lock is held while
  // the question is open: `running` and instance.lock keep everyone else out of the files.
  void offer_update_install(std::string version, NativeDialogs& dialogs,
                            std::function<void()> install,
                            std::shared_ptr<std::atomic<bool>> running);
  // Ends the event loop once the installer runs; the normal shutdown follows.
  void quit_for_installer(std::function<bool()> quit_event_loop);

  void show_connecting() override;
  void show_connection_lost() override;
  void show_offline() override;

  void show_voice_join_requested() override;
  void show_voice_off() override;
  void show_voice_left() override;
  void show_voice_stopped() override;
  void reset_voice_flags() override;
  void show_voice_connecting() override;
  void show_voice_connected() override;
  void show_devices_applied() override;
  void show_microphone_level(float level) override;
  void show_voice_link_state(bool interrupted) override;
  void show_microphone_muted(bool muted) override;
  void mark_microphone_muted() override;
  void show_sound_off(bool off) override;
  void show_voice_retry(std::optional<std::int64_t> delay_seconds) override;
  void refresh_roster_volumes(std::map<std::string, std::uint16_t> volumes) override;

  // The microphone test's status and result. Each applies only while `generation` still holds
  // the test's `token`: a cancelled or replaced test changes nothing.
  using MicTestGeneration = std::shared_ptr<const std::atomic<std::uint64_t>>;
  void show_mic_test_progress(std::string text, MicTestGeneration generation, std::uint64_t token);
  void show_mic_test_result(std::optional<voice::VoiceError> error, MicTestGeneration generation,
                            std::uint64_t token);

  // Clears the composer only if it still holds the text that was sent.
  void clear_sent_message(std::string sent) override;
  void show_invite_link(std::string link) override;
  void clear_invite_link() override;
  void finish_redeem(bool reloaded) override;
  void fail_redeem() override;

  // Runs `update` on the UI thread with the window, if it still exists by then.
  template <class F>
  void post(F&& update) {
    poster_.post([window = window_, update = std::forward<F>(update)]() mutable {
      if (std::shared_ptr<MainWindow> strong = window.upgrade()) update(*strong);
    });
  }

 private:
  runtime::UiPoster poster_;
  WindowHandle window_;
};

}  // namespace qm::client
