#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "identity/identity.h"
#include "main_window.h"
#include "network/test_support.h"
#include "network/worker.h"
#include "network/worker_start.h"
#include "onboarding.h"
#include "platform/testing/temp_folder.h"
#include "profile.h"
#include "runtime/bounded_queue.h"
#include "runtime/clock.h"
#include "runtime/oneshot.h"
#include "runtime/runtime.h"
#include "runtime/ui_poster.h"
#include "runtime/watch.h"
#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"
#include "ui_timer.h"
#include "window_updates.h"

namespace qm::client::testing {

// A profile that has not been through onboarding yet.
struct FirstRun {};

// One user of the end-to-end tests: a main window in an offscreen window, the window updates
// the worker posts through, the command handlers, onboarding and a real network worker against
// `server`, which waits for the start signal as the program's does. Its account is `identity`,
// else a new one. Motion is off. Needs a QGuiApplication for the whole run; UI thread.
class EndToEndClient {
 public:
  // The profile is past onboarding: the worker starts at once under `nickname`.
  EndToEndClient(runtime::Runtime& runtime, runtime::UiDispatcher& dispatcher,
                 std::string server_url, std::string nickname,
                 std::shared_ptr<const identity::Identity> identity = nullptr)
      : EndToEndClient(runtime, dispatcher, std::move(server_url), std::move(identity)) {
    profile_->profile.nickname = nickname;
    profile_->profile.onboarding_completed = true;
    window_->nickname().set(nickname);
    send_start_signal(start_slot_, std::move(nickname));
  }

  // The window shows onboarding; the worker starts when it is finished.
  EndToEndClient(runtime::Runtime& runtime, runtime::UiDispatcher& dispatcher,
                 std::string server_url, FirstRun /*profile*/)
      : EndToEndClient(runtime, dispatcher, std::move(server_url),
                       std::shared_ptr<const identity::Identity>{}) {
    window_->onboarding_active().set(true);
  }

  EndToEndClient(const EndToEndClient&) = delete;
  EndToEndClient& operator=(const EndToEndClient&) = delete;

  ~EndToEndClient() {
    (void)commands_->try_send(network::Shutdown{});
    // Still waiting for the start signal, it would never read Shutdown.
    if (window_->onboarding_active().get_untracked()) worker_->abort();
    if (!worker_->wait_for(std::chrono::seconds(30))) {
      worker_->abort();
      (void)worker_->wait_for(std::chrono::seconds(30));
    }
  }

  [[nodiscard]] MainWindow& window() { return *window_; }
  [[nodiscard]] ui::Window& platform() { return *platform_; }
  [[nodiscard]] const std::filesystem::path& profile_path() const { return profile_->path; }
  // Step work, the dynamic-node refresh and painting, as the event loop would run them.
  void render() { (void)platform_->render_now(); }

 private:
  EndToEndClient(runtime::Runtime& runtime, runtime::UiDispatcher& dispatcher,
                 std::string server_url, std::shared_ptr<const identity::Identity> identity)
      : updates_(dispatcher.poster(), window_->as_weak()),
        identity_(
            identity ? std::move(identity)
                     : std::make_shared<const identity::Identity>(identity::Identity::generate())) {
    platform_->set_root(window_);
    platform_->resize(1280, 800);
    window_->reduce_motion().set(true);

    auto queue =
        runtime::make_bounded_queue<network::WorkerCommand>(network::kCommandQueueCapacity);
    commands_.emplace(queue.sender);
    auto volumes = runtime::make_watch(VolumeSettings{});
    volumes_.emplace(std::move(volumes.sender));
    profile_->profile = default_profile();
    profile_->path = folder_.path() / "profile.json";
    install_command_handlers(
        *window_, CommandContext{queue.sender, updates_, profile_,
                                 std::make_shared<std::atomic<bool>>(false), &clipboard_});
    onboarding_->install(*window_);
    network::ConnectionSettings connection;
    connection.clock = &clock_;
    worker_.emplace(runtime.spawn(network::run_network_worker_when_started(
        std::move(start_.receiver),
        network::WorkerSetup{std::move(server_url),
                             {},
                             std::nullopt,
                             std::nullopt,
                             identity_,
                             std::make_shared<WindowUpdates>(updates_),
                             std::move(queue.receiver),
                             std::move(volumes.receiver)},
        network::WorkerEnvironment{runtime.handle(), &clock_, connection})));
  }

  // The window's services, before the window is made.
  std::shared_ptr<ui::TreeContext> make_context() {
    auto context = std::make_shared<ui::TreeContext>();
    context->step_queue = &steps_;
    context->ticker = &ticker_;
    context->measurer = &measurer_;
    context->clipboard = &clipboard_;
    context->window = platform_;
    return context;
  }

  platform::testing::TempFolder folder_;
  ui::EventStepQueue steps_;
  ui::Ticker ticker_;
  ui::QtTextMeasurer measurer_{std::string(ui::kDefaultFontFamily)};
  ui::MemoryClipboard clipboard_;
  runtime::SteadyClock clock_;
  std::shared_ptr<ui::Window> platform_ =
      *ui::Window::create(ui::WindowServices{steps_, ticker_, measurer_, &clipboard_, {}});
  std::shared_ptr<ui::TreeContext> context_ = make_context();
  std::shared_ptr<MainWindow> window_ = MainWindow::create(context_);
  WindowUpdates updates_;
  std::shared_ptr<SharedProfile> profile_ = std::make_shared<SharedProfile>();
  std::shared_ptr<const identity::Identity> identity_;
  std::optional<runtime::QueueSender<network::WorkerCommand>> commands_;
  std::optional<runtime::WatchSender<VolumeSettings>> volumes_;
  runtime::Oneshot<std::string> start_ = runtime::make_oneshot<std::string>();
  StartSignalSlot start_slot_ =
      std::make_shared<std::optional<runtime::OneshotSender<std::string>>>(
          std::move(start_.sender));
  // Under reduced motion the sequence's timer never runs.
  std::shared_ptr<Onboarding> onboarding_ =
      std::make_shared<Onboarding>(profile_, start_slot_, make_qt_timer(TimerKind::repeating));
  std::optional<runtime::JoinHandle<void>> worker_;
};

// Runs the event loop, refreshing `client`, until `done` holds; `each` runs after every turn.
// The guard only keeps a broken test from hanging.
template <class Done, class Each>
bool run_until(EndToEndClient& client, Done done, Each each) {
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(30'000);
  while (!done() && guard.isActive()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    client.render();
    each();
  }
  return done();
}

}  // namespace qm::client::testing
