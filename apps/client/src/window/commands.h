#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "client/src/network/worker_command.h"
#include "client/src/profile/profile.h"
#include "client/src/window/window_updates.h"
#include "client/ui/window/main_window.h"
#include "runtime/bounded_queue.h"
#include "ui/input/clipboard.h"

namespace qm::client {

using CommandSender = runtime::QueueSender<network::WorkerCommand>;

// The one in-memory profile, shared by the handlers; locked for a copy, a change and a save.
struct SharedProfile {
  std::mutex mutex;
  Profile profile;
  std::filesystem::path path;
};

// Queues a command for the network worker without waiting. A full or closed queue drops it and
// says so in the status line. Server commands whose every outcome ends in a status text or a
// snapshot mark the window busy, which those results clear again. UI thread.
bool send_command(const CommandSender& sender, MainWindow& window, WindowUpdates& updates,
                  network::WorkerCommand command);

// What the command and settings handlers work with. The flags are shared with the worker.
struct CommandContext {
  CommandSender sender;
  WindowUpdates updates;
  std::shared_ptr<SharedProfile> profile;
  std::shared_ptr<std::atomic<bool>> message_in_flight = std::make_shared<std::atomic<bool>>();
  ui::Clipboard* clipboard = nullptr;
};

// Installs the handlers that turn the window's callbacks into worker commands and settings
// changes: server and nickname, devices, reduced motion, messages, channels, invites, members
// and the voice toggles, and the invite link clipboard.
void install_command_handlers(MainWindow& window, CommandContext context);

}  // namespace qm::client
