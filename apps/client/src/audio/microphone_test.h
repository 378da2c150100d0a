#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/microphone_check.h"
#include "client/src/window/window_updates.h"
#include "client/ui/window/main_window.h"
#include "runtime/join_handle.h"
#include "runtime/runtime.h"

namespace qm::client {

// The running microphone test, if any. The slot lives on the UI thread; the generation is shared
// with the results the test posts, which apply only while it still holds their test's token.
struct MicTestSlot {
  std::optional<runtime::JoinHandle<void>> task;
  std::shared_ptr<std::atomic<std::uint64_t>> generation =
      std::make_shared<std::atomic<std::uint64_t>>(0);
};

struct MicTestContext {
  runtime::RuntimeHandle runtime;
  WindowUpdates updates;
  audio::MicTestEnvironment environment;
};

// The test task: runs audio::test_microphone and shows its progress and its result in the window.
[[nodiscard]] boost::asio::awaitable<void> run_microphone_test(
    std::optional<std::string> input_device, std::optional<std::string> output_device,
    std::uint16_t microphone_volume, std::uint64_t token, MicTestContext context,
    WindowUpdates::MicTestGeneration generation);

// Installs the window's start_microphone_test and cancel_microphone_test handlers. Returns the
// slot, through which the program stops a running test at shutdown.
std::shared_ptr<MicTestSlot> install_microphone_test_callbacks(MainWindow& window,
                                                               MicTestContext context);

// At shutdown: ends a running test without a word in the window.
void stop_microphone_test(MicTestSlot& slot);

}  // namespace qm::client
