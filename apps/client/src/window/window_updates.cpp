/*
 * Each method turns a worker event into a closure posted to the UI thread, where that closure sets
 * properties of the MainWindow. Several closures clear connection().busy, which is how commands
 * marked busy by send_command end. The voice methods share end_voice to reset connected,
 * connecting and level, and differ in whether they also set the status text or clear busy.
 * Microphone test updates carry a generation token, so results from an earlier test are dropped.
 */
#include "client/src/window/window_updates.h"

#include <algorithm>
#include <vector>

#include "client/src/audio/audio_devices.h"
#include "client/src/window/snapshot_rows.h"

namespace qm::client {
namespace {

constexpr char kVoiceOff[] = "Голос отключён";
constexpr char kInVoice[] = "В голосовом канале";

// voice_status is left as it is; callers that need a status text set it afterwards.
void end_voice(MainWindow& window) {
  window.voice().voice_connected.set(false);
  window.voice().voice_connecting.set(false);
  window.voice().voice_level.set(0.0f);
}

}  // namespace

void WindowUpdates::post_status(std::string text) {
  post([text = std::move(text)](MainWindow& window) {
    // The text and the clearing of busy happen in the same closure, so every status text also ends
    // a busy command.
    window.dialogs().dialog_status.set(text);
    window.connection().busy.set(false);
  });
}

void WindowUpdates::apply_snapshot(network::WorkspaceSnapshot snapshot) {
  post([snapshot = std::move(snapshot)](MainWindow& window) mutable {
    apply_state_snapshot(window, std::move(snapshot));
  });
}

void WindowUpdates::clear_busy() {
  // Used for outcomes that have no status text to show.
  post([](MainWindow& window) { window.connection().busy.set(false); });
}

void WindowUpdates::apply_device_lists(std::vector<std::string> inputs,
                                       std::vector<std::string> outputs,
                                       std::optional<std::string> saved_input,
                                       std::optional<std::string> saved_output) {
  post([inputs = std::move(inputs), outputs = std::move(outputs),
        saved_input = std::move(saved_input),
        saved_output = std::move(saved_output)](MainWindow& window) mutable {
    window.settings().input_devices.set(
        make_row_model(build_device_entries(std::move(inputs), saved_input)));
    window.settings().output_devices.set(
        make_row_model(build_device_entries(std::move(outputs), saved_output)));
  });
}

void WindowUpdates::show_nickname(std::string nickname) {
  post([nickname = std::move(nickname)](MainWindow& window) {
    window.account().nickname.set(nickname);
  });
}

void WindowUpdates::show_server_url(std::string url) {
  post([url = std::move(url)](MainWindow& window) { window.connection().server_url.set(url); });
}

void WindowUpdates::set_update_busy(bool busy) {
  post([busy](MainWindow& window) { window.settings().update_busy.set(busy); });
}

void WindowUpdates::finish_update(std::string text, std::shared_ptr<std::atomic<bool>> running) {
  // Not post(): that would drop the closure, and with it the flag's release, with the window.
  poster_.post([window = window_, text = std::move(text), running = std::move(running)] {
    // The flag is released before the window check, so a closed window cannot leave an update
    // marked as running.
    running->store(false);
    if (std::shared_ptr<MainWindow> strong = window.upgrade()) {
      strong->settings().update_busy.set(false);
      strong->dialogs().dialog_status.set(text);
      strong->connection().busy.set(false);
    }
  });
}

void WindowUpdates::offer_update_install(std::string version, NativeDialogs& dialogs,
                                         std::function<void()> install,
                                         std::shared_ptr<std::atomic<bool>> running) {
  post([version = std::move(version), &dialogs, install = std::move(install),
        running = std::move(running)](MainWindow& window) {
    // On yes, install runs and running stays set. Only a refusal releases the flag and clears
    // update_busy.
    if (dialogs.ask_yes_no("Обновление Quillmoor",
                           "Версия " + version +
                               " загружена и проверена. Установить обновление? Аккаунт и "
                               "настройки сохранятся.")) {
      install();
      return;
    }
    running->store(false);
    window.settings().update_busy.set(false);
    window.dialogs().dialog_status.set("Обновление готово. Можно установить позже в настройках.");
  });
}

void WindowUpdates::quit_for_installer(std::function<bool()> quit_event_loop) {
  // The return value of quit is ignored.
  post([quit = std::move(quit_event_loop)](MainWindow&) { (void)quit(); });
}

void WindowUpdates::show_connecting() {
  post([](MainWindow& window) {
    // online stays false until the next snapshot sets it again.
    window.connection().online.set(false);
    window.connection().connection_status.set("Подключаемся…");
  });
}

void WindowUpdates::show_connection_lost() {
  post([](MainWindow& window) {
    // Only the text changes here; online and busy keep their values.
    window.connection().connection_status.set("Нет соединения · повторим автоматически");
  });
}

void WindowUpdates::show_offline() {
  post([](MainWindow& window) {
    // voice_connected is cleared, but voice_connecting and the level are left as they are.
    window.connection().online.set(false);
    window.voice().voice_connected.set(false);
  });
}

void WindowUpdates::show_voice_join_requested() {
  post([](MainWindow& window) {
    // A join starts unmuted and with sound on.
    window.voice().muted.set(false);
    window.voice().sound_off.set(false);
    window.voice().voice_connecting.set(true);
    window.connection().busy.set(false);
  });
}

void WindowUpdates::show_voice_off() {
  post([](MainWindow& window) {
    end_voice(window);
    window.voice().voice_status.set(kVoiceOff);
  });
}

void WindowUpdates::show_voice_left() {
  post([](MainWindow& window) {
    end_voice(window);
    window.voice().voice_status.set(kVoiceOff);
    // Unlike show_voice_off, this also clears busy.
    window.connection().busy.set(false);
  });
}

void WindowUpdates::show_voice_stopped() {
  post([](MainWindow& window) {
    // Only connected and the status change; voice_connecting and the level are left.
    window.voice().voice_connected.set(false);
    window.voice().voice_status.set(kVoiceOff);
  });
}

// Runs end_voice without setting any status text.
void WindowUpdates::reset_voice_flags() { post(end_voice); }

void WindowUpdates::show_voice_connecting() {
  post([](MainWindow& window) {
    // As in toggle_voice, a running microphone test stops before voice takes the devices.
    window.settings().cancel_microphone_test.call();
    window.voice().voice_connecting.set(true);
    window.voice().voice_status.set("Соединяем голос… · можно отменить");
    window.connection().busy.set(false);
  });
}

void WindowUpdates::show_voice_connected() {
  post([](MainWindow& window) {
    window.voice().voice_connected.set(true);
    window.voice().voice_connecting.set(false);
    window.voice().voice_status.set(kInVoice);
    window.connection().busy.set(false);
  });
}

void WindowUpdates::show_devices_applied() {
  post([](MainWindow& window) {
    window.voice().voice_connected.set(false);
    window.voice().voice_level.set(0.0f);
    window.connection().busy.set(false);
  });
}

void WindowUpdates::show_microphone_level(float level) {
  post([level](MainWindow& window) {
    // A hidden window repaints nothing, so the many level updates per second cost nothing.
    if (window.window_hidden().get_untracked()) return;
    // Out-of-range levels are pinned: 1.3 shows as 1.0 and −0.2 as 0.
    window.voice().voice_level.set(std::clamp(level, 0.0f, 1.0f));
  });
}

void WindowUpdates::show_voice_link_state(bool interrupted) {
  post([interrupted](MainWindow& window) {
    window.voice().voice_status.set(interrupted ? "Восстанавливаем связь…" : kInVoice);
  });
}

void WindowUpdates::show_microphone_muted(bool muted) {
  post([muted](MainWindow& window) { window.voice().muted.set(muted); });
}

void WindowUpdates::mark_microphone_muted() {
  post([](MainWindow& window) { window.voice().muted.set(true); });
}

void WindowUpdates::show_sound_off(bool off) {
  post([off](MainWindow& window) { window.voice().sound_off.set(off); });
}

void WindowUpdates::show_voice_retry(std::optional<std::int64_t> delay_seconds) {
  post([delay_seconds](MainWindow& window) {
    window.voice().voice_connected.set(false);
    // With a delay, the window stays connecting and the status names the seconds, for example 4.
    // nullopt means no further attempt, so connecting drops and the status offers to connect
    // again.
    window.voice().voice_connecting.set(delay_seconds.has_value());
    window.voice().voice_level.set(0.0f);
    window.connection().busy.set(false);
    window.voice().voice_status.set(delay_seconds
                                        ? "Повторим подключение через " +
                                              std::to_string(*delay_seconds) + " с · можно отменить"
                                        : "Голос отключён · можно подключиться снова");
  });
}

void WindowUpdates::refresh_roster_volumes(std::map<std::string, std::uint16_t> volumes) {
  post([volumes = std::move(volumes)](MainWindow& window) {
    rebuild_voice_roster(window, [&](VoiceRosterEntry& row) {
      // Rows without their own stream keep the marker. Every other row takes its volume from the
      // new map, or 100 if absent, just as roster_rows does.
      if (row.volume == VoiceRosterEntry::kNoOwnStream) return;
      auto saved = volumes.find(row.id);
      row.volume = saved == volumes.end() ? 100 : saved->second;
    });
  });
}

void WindowUpdates::clear_sent_message(std::string sent) {
  post([sent = std::move(sent)](MainWindow& window) {
    // The composer is cleared only while it still holds the sent text, so anything typed in the
    // meantime stays.
    if (window.channel().composer_text.get_untracked() == sent)
      window.channel().composer_text.set({});
  });
}

void WindowUpdates::show_invite_link(std::string link) {
  post([link = std::move(link)](MainWindow& window) { window.dialogs().invite_link.set(link); });
}

void WindowUpdates::clear_invite_link() {
  post([](MainWindow& window) { window.dialogs().invite_link.set({}); });
}

void WindowUpdates::finish_redeem(bool reloaded) {
  post([reloaded](MainWindow& window) {
    window.dialogs().joining.set(false);
    // When the reload failed, the link stays in the field. On success the field is emptied.
    if (!reloaded) return;
    window.dialogs().join_link.set({});
    // Only the join dialog is closed; another dialog opened in the meantime stays open.
    if (window.dialogs().active_dialog.get_untracked() == Dialog::join_link) {
      window.dialogs().active_dialog.set(Dialog::none);
    }
  });
}

void WindowUpdates::fail_redeem() {
  post([](MainWindow& window) { window.dialogs().joining.set(false); });
}

void WindowUpdates::show_mic_test_progress(std::string text, MicTestGeneration generation,
                                           std::uint64_t token) {
  post([text = std::move(text), generation = std::move(generation), token](MainWindow& window) {
    // Progress is dropped when a newer test has taken the generation or when the test is no longer
    // running.
    if (generation->load() != token || !window.settings().microphone_test_running.get_untracked())
      return;
    window.settings().microphone_test_status.set(text);
  });
}

void WindowUpdates::show_mic_test_result(std::optional<voice::VoiceError> error,
                                         MicTestGeneration generation, std::uint64_t token) {
  post([error = std::move(error), generation = std::move(generation), token](MainWindow& window) {
    // Only the generation is checked here, so a current result ends the test whatever
    // microphone_test_running was.
    if (generation->load() != token) return;
    window.settings().microphone_test_running.set(false);
    window.settings().microphone_test_status.set(
        error ? "Не удалось завершить тест: " + voice::describe_voice_error(*error)
              : std::string("Тест завершён. Можно изменить громкость и повторить."));
  });
}

}  // namespace qm::client
