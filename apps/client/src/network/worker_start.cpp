/*
 * Waits for a one-shot start message carrying the nickname, then runs the network worker with it;
 * if no nickname arrives, returns without ever starting the worker.
 */
#include "client/src/network/worker_start.h"

#include <optional>
#include <utility>

namespace qm::client::network {

boost::asio::awaitable<void> run_network_worker_when_started(
    runtime::OneshotReceiver<std::string> start, WorkerSetup setup, WorkerEnvironment environment) {
  std::optional<std::string> nickname = co_await start.receive();
  if (!nickname) co_return;
  // The received nickname replaces whatever nickname the setup carried.
  setup.nickname = std::move(*nickname);
  // A named local: g++ 12 mishandles temporaries inside co_await expressions.
  auto worker = run_network_worker(std::move(setup), std::move(environment));
  co_await std::move(worker);
}

}  // namespace qm::client::network
