/*
 * Runs the microphone test and keeps the window's test state. The start handler refuses while a
 * voice call or a test is active. Otherwise it reads the chosen devices and volume, bumps the
 * shared generation and spawns `run_microphone_test` with the new value as its token. That task
 * runs `audio::test_microphone` with a four-slot progress queue and forwards each progress
 * message, and the final outcome, to the window updates. Every post is tagged with the token and
 * the generation. Cancel and shutdown bump the generation before aborting, so posts still in
 * flight from the old test no longer match.
 */
#include "client/src/audio/microphone_test.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/src/profile/profile.h"
#include "client/src/voice/user_volume.h"
#include "runtime/select.h"
#include "voice/voice_error.h"

namespace qm::client {

namespace {

// A device text of "По умолчанию", or none chosen, means the system's default device.
std::optional<std::string> device_choice(const std::string& text) {
  if (text.empty() || text == SettingsState::kDefaultDevice) return std::nullopt;
  return text;
}

std::string status_text(const audio::MicTestProgress& progress) {
  using namespace audio::mic_test;
  // Recording and Playing show the seconds left. Every other progress value is read as `Level`.
  if (const auto* recording = std::get_if<Recording>(&progress)) {
    return "Говорите · запись: ещё " + std::to_string(recording->seconds_left) + " с";
  }
  if (const auto* playing = std::get_if<Playing>(&progress)) {
    return "Слушайте · ещё " + std::to_string(playing->seconds_left) + " с";
  }
  // Whole percent, halves to even. Samples reach the test within -1..1; the bound only keeps
  // the conversion defined.
  const double percent = std::clamp(double{std::get<Level>(progress).raw_peak} * 100.0, 0.0, 1e6);
  // Example: a `raw_peak` of 0.125 gives 12.5, which rounds to even as 12, so the text is "Уровень
  // записи: 12%". A negative peak clamps to 0.
  return "Уровень записи: " + std::to_string(static_cast<long long>(std::nearbyint(percent))) + "%";
}

// Aborts the test itself when the task that waits for it goes, aborted too.
struct AbortOnExit {
  // This is a reference, so the guard must not outlive the handle. It is declared after `test`, so
  // it is destroyed first.
  runtime::JoinHandle<audio::AudioResult<void>>& task;
  // Runs on every exit of the task, including the normal `co_return` after the result. It also
  // runs when the task's frame is torn down by an abort.
  ~AbortOnExit() { task.abort(); }
};

void abort_task(MicTestSlot& slot) {
  // An empty slot is left as it is. The reset drops a finished task's handle too.
  if (slot.task) slot.task->abort();
  slot.task.reset();
}

}  // namespace

boost::asio::awaitable<void> run_microphone_test(std::optional<std::string> input_device,
                                                 std::optional<std::string> output_device,
                                                 std::uint16_t microphone_volume,
                                                 std::uint64_t token, MicTestContext context,
                                                 WindowUpdates::MicTestGeneration generation) {
  // The queue holds at most four progress messages.
  auto [sender, receiver] = runtime::make_bounded_queue<audio::MicTestProgress>(4);
  auto test = context.runtime.spawn(
      audio::test_microphone(std::move(input_device), std::move(output_device), microphone_volume,
                             std::move(sender), std::move(context.environment)));
  AbortOnExit abort_test{test};

  runtime::Rotation rotation;
  bool queue_open = true;
  for (;;) {
    std::optional<runtime::detail::ReceiveEvent<audio::MicTestProgress>> progress;
    // Once the queue has closed, `progress` stays empty, so `select` waits only for the test's
    // end.
    if (queue_open) progress.emplace(receiver.receive_event());
    auto fired = co_await runtime::select(rotation, test.join_event(), std::move(progress));
    // Index 1 is the progress event and index 0 is the test's join. An empty message means the
    // queue closed.
    if (fired.index() == 1) {
      auto message = std::get<1>(std::move(fired));
      if (!message) {
        queue_open = false;
        continue;
      }
      context.updates.show_mic_test_progress(status_text(*message), generation, token);
      continue;
    }
    auto outcome = std::get<0>(std::move(fired));
    std::optional<voice::VoiceError> error;
    // There are two failure levels. An empty `outcome` means the join itself failed; an error
    // inside it is the audio error the test returned. Success leaves `error` empty.
    if (!outcome) {
      // The test task itself failed; it has already stopped its engine and wiped its recording.
      error = voice::VoiceError::audio_device(outcome.error().message());
    } else if (!*outcome) {
      error = voice::VoiceError::from_audio(outcome->error());
    }
    context.updates.show_mic_test_result(std::move(error), generation, token);
    co_return;
  }
}

std::shared_ptr<MicTestSlot> install_microphone_test_callbacks(MainWindow& window,
                                                               MicTestContext context) {
  auto slot = std::make_shared<MicTestSlot>();
  // The weak handle keeps the handler from holding the window alive. A start after the window is
  // gone does nothing.
  window.settings().start_microphone_test.set_handler([slot, context, handle = window.as_weak()] {
    auto window = handle.upgrade();
    if (!window) return;
    if (window->voice().voice_connected.get_untracked() ||
        window->voice().voice_connecting.get_untracked() ||
        window->settings().microphone_test_running.get_untracked()) {
      return;
    }
    // Only a finished task can still sit in the slot here, since the running flag was checked
    // above.
    abort_task(*slot);
    auto input = device_choice(window->settings().input_device.get_untracked());
    auto output = device_choice(window->settings().output_device.get_untracked());
    // A volume that `volume_percent` rejects is tested as 0.
    const std::uint16_t volume =
        volume_percent(window->settings().microphone_volume.get_untracked(), kMaxMicrophoneVolume)
            .value_or(0);
    window->settings().microphone_test_running.set(true);
    window->settings().microphone_test_status.set("Открываем микрофон…");
    // Pre-increment makes the token the new generation. The first test gets 1.
    const std::uint64_t token = ++*slot->generation;
    slot->task = context.runtime.spawn(run_microphone_test(
        std::move(input), std::move(output), volume, token, context, slot->generation));
  });
  window.settings().cancel_microphone_test.set_handler([slot, handle = window.as_weak()] {
    // The generation is bumped before the abort, so posts the old task already made are stale. The
    // window is touched only while the running flag is set, so a repeated cancel keeps the current
    // status.
    ++*slot->generation;
    abort_task(*slot);
    auto window = handle.upgrade();
    if (window && window->settings().microphone_test_running.get_untracked()) {
      window->settings().microphone_test_running.set(false);
      window->settings().microphone_test_status.set("Тест остановлен. Запись удалена.");
    }
  });
  return slot;
}

void stop_microphone_test(MicTestSlot& slot) {
  // Same order as the cancel handler, but the window is left as it is.
  ++*slot.generation;
  abort_task(slot);
}

}  // namespace qm::client
