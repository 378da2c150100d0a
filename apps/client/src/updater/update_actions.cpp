/*
 * Connects the update button to the updater. start_update_check claims the shared running flag,
 * copies the server address under the profile's mutex, marks the UI busy and spawns
 * update_check_task on the runtime. That task awaits check_and_download_update and reports a
 * failure or "no update" through finish_update, or offers the installation. Accepting the offer
 * spawns install_update_task, which runs launch_verified_installer on the blocking pool. A failed
 * launch goes to finish_update with the flag; a successful one leaves the flag set and asks to
 * quit the event loop.
 */
#include "client/src/updater/update_actions.h"

#include <boost/asio/awaitable.hpp>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "client/src/updater/installer_launch.h"

namespace qm::client {
namespace {

namespace fs = std::filesystem;
using updater::CheckFailed;
using updater::CheckOutcome;
using updater::DownloadedUpdate;
using updater::UpdateResult;

boost::asio::awaitable<void> install_update_task(UpdateContext context, fs::path installer) {
  // The job captures the environment and the path by value, so it holds its own copies while it
  // waits on the blocking pool.
  auto job = [environment = context.environment, installer] {
    return updater::launch_verified_installer(environment, installer);
  };
  std::optional<UpdateResult<void>> launched;
  try {
    auto launching = context.environment.runtime.spawn_blocking(std::move(job));
    launched = co_await std::move(launching);
  } catch (const std::exception&) {
    // The job did not run to its end; said below.
  }
  // No result means spawn_blocking threw or the job did not finish, so there is no error text to
  // show and a fixed one is used.
  if (!launched) {
    context.updates.finish_update("Не удалось запустить обновление", context.running);
  } else if (!*launched) {
    context.updates.finish_update(launched->error(), context.running);
  } else {
    // The flag stays set: nothing may start while the program ends for the installer.
    context.updates.quit_for_installer(context.quit_event_loop);
  }
}

boost::asio::awaitable<void> update_check_task(UpdateContext context, std::string server_address) {
  auto checking = updater::check_and_download_update(context.environment, context.data_folder,
                                                     std::move(server_address));
  CheckOutcome outcome = co_await std::move(checking);
  if (auto* failure = std::get_if<CheckFailed>(&outcome)) {
    context.updates.finish_update(std::move(failure->text), context.running);
  } else if (auto* update = std::get_if<DownloadedUpdate>(&outcome)) {
    // Runs only if the user accepts the offer. It captures the whole context by value, so the
    // install task gets the same flag, environment and quit callback.
    auto install = [context, installer = update->installer] {
      context.environment.runtime.spawn(install_update_task(context, installer));
    };
    context.updates.offer_update_install(update->version, context.dialogs, std::move(install),
                                         context.running);
  } else {
    context.updates.finish_update("Доступных обновлений нет.", context.running);
  }
}

}  // namespace

void start_update_check(MainWindow& window, const UpdateContext& context) {
  // exchange returns the previous value, so a second press while a check or installation holds the
  // flag returns without touching the UI.
  if (context.running->exchange(true)) {
    return;
  }
  std::string server_address;
  {
    // The address is copied under the profile's mutex, and the task never reads the profile again.
    std::lock_guard lock(context.profile->mutex);
    server_address = context.profile->profile.server_url;
  }
  // Shown at once rather than posted: until then the button would look idle while the check
  // runs.
  window.dialogs().dialog_status.set("Проверяем и при необходимости загружаем обновление…");
  window.connection().busy.set(false);
  window.settings().update_busy.set(true);
  // From here on the check runs on the runtime and reports back only through context.updates.
  context.environment.runtime.spawn(update_check_task(context, std::move(server_address)));
}

}  // namespace qm::client
