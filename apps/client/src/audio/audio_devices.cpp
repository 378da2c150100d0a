/*
 * Fills the two audio device drop-downs. The refresh handler spawns `list_audio_devices_task`,
 * which runs the lister on the blocking pool and reads the saved input and output names under the
 * profile's mutex. It then hands both lists and both names to the window updates.
 * `build_device_entries` shapes the entries of one drop-down. A failed or lost listing only posts
 * a status text.
 */
#include "client/src/audio/audio_devices.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "client/src/window/commands.h"

namespace qm::client {

std::vector<std::string> build_device_entries(std::vector<std::string> names,
                                              const std::optional<std::string>& saved) {
  // `std::unique` drops only adjacent repeats, and `binary_search` needs sorted input, so the sort
  // must come first. Example: {"b","a","b"} with saved "c" becomes {"a","b"}, then {"a","b","c"},
  // then {"По умолчанию","a","b","c"}.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (saved && !std::binary_search(names.begin(), names.end(), *saved)) names.push_back(*saved);
  names.insert(names.begin(), "По умолчанию");
  return names;
}

boost::asio::awaitable<void> list_audio_devices_task(DeviceListContext context) {
  constexpr char kFailed[] = "Не удалось получить список звуковых устройств";
  // A named local: g++ 12 mishandles temporaries inside co_await expressions.
  auto job = [lister = context.lister] { return lister->list_devices(); };
  std::optional<audio::AudioResult<audio::AudioDeviceNames>> listed;
  try {
    // `listed` is filled only when the job returns. An exception leaves it empty.
    listed.emplace(co_await context.runtime.spawn_blocking(std::move(job)));
  } catch (const std::exception&) {
    // The job ended without a result (the runtime is shutting down, or the lister broke).
  }
  // Both a lost job and an error result end here with the status text, so the drop-downs keep
  // their old entries.
  if (!listed || !*listed) {
    context.updates.post_status(kFailed);
    co_return;
  }
  std::optional<std::string> saved_input;
  std::optional<std::string> saved_output;
  {
    // The names are copied under the lock, so the mutex is not held while the window update is
    // posted.
    std::lock_guard lock(context.profile->mutex);
    saved_input = context.profile->profile.input_device;
    saved_output = context.profile->profile.output_device;
  }
  context.updates.apply_device_lists(std::move((*listed)->inputs), std::move((*listed)->outputs),
                                     std::move(saved_input), std::move(saved_output));
}

void install_device_list_refresh(MainWindow& window, DeviceListContext context) {
  // Each call spawns its own task with its own copy of the context. An earlier listing still
  // running is not cancelled.
  window.settings().refresh_devices.set_handler(
      [context] { context.runtime.spawn(list_audio_devices_task(context)); });
}

}  // namespace qm::client
