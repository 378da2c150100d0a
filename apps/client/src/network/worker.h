#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>

#include "client/src/network/login.h"
#include "client/src/network/ui_updates.h"
#include "client/src/network/voice_control.h"
#include "client/src/network/worker_command.h"
#include "client/src/voice/volume_settings.h"
#include "identity/identity.h"
#include "runtime/bounded_queue.h"
#include "runtime/clock.h"
#include "runtime/runtime.h"
#include "runtime/watch.h"

namespace qm::client::network {

// What the worker task hands over when the worker starts.
struct WorkerSetup {
  std::string server_url;
  std::string nickname;
  std::optional<std::string> input_device;  // absent: the system default
  std::optional<std::string> output_device;
  std::shared_ptr<const identity::Identity> identity;
  std::shared_ptr<UiUpdates> ui;
  runtime::QueueReceiver<WorkerCommand> commands;
  runtime::WatchReceiver<VolumeSettings> volumes;
  // Set while the window is hidden in the tray: microphone levels are not worth posting then.
  std::shared_ptr<const std::atomic<bool>> window_hidden_flag{};
};

// Where the worker runs: the runtime for its side tasks (the event feed, voice attempts), the
// clock of its waits (back-offs, pauses and voice retries), how it reaches servers and what a
// voice room is built with.
struct WorkerEnvironment {
  runtime::RuntimeHandle runtime;
  const runtime::Clock* clock = nullptr;
  ConnectionSettings connection;
  VoiceEnvironment voice{};
};

inline constexpr std::chrono::seconds kFirstReloginDelay{2};
inline constexpr std::chrono::seconds kMaxReloginDelay{30};
inline constexpr std::chrono::seconds kPauseAfterLostConnection{2};
// A feed reply with an unchanged revision that came sooner than this was not held by the
// server: polling again at once would spin.
inline constexpr std::chrono::seconds kShortestHeldPoll{1};

// The network worker: logs in, loads the workspace, keeps one event long-poll open and runs the
// commands one at a time, joins and leaves the current channel's voice room, reporting everything
// through `setup.ui`. Returns after `Shutdown` or when every sender of the command queue is gone,
// having left voice and logged out when logged in.
//
// Home: one runtime task; it owns all its state and takes no locks.
[[nodiscard]] boost::asio::awaitable<void> run_network_worker(WorkerSetup setup,
                                                              WorkerEnvironment environment);

}  // namespace qm::client::network
