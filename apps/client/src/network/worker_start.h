#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>

#include "client/src/network/worker.h"
#include "runtime/oneshot.h"

namespace qm::client::network {

// The network worker of a profile that may still be in onboarding: waits for the start signal,
// which carries the nickname, then runs the worker under it. Ends without connecting when the
// sender goes away unsent: the program ended before anyone could sign in.
//
// Home: one runtime task, as the worker's.
[[nodiscard]] boost::asio::awaitable<void> run_network_worker_when_started(
    runtime::OneshotReceiver<std::string> start, WorkerSetup setup, WorkerEnvironment environment);

}  // namespace qm::client::network
