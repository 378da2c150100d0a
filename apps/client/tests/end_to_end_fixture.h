#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/src/network/worker.h"
#include "client/src/network/worker_start.h"
#include "client/src/profile/onboarding.h"
#include "client/src/profile/profile.h"
#include "client/src/profile/profile_view.h"
#include "client/src/startup/ui_timer.h"
#include "client/src/window/commands.h"
#include "client/src/window/window_updates.h"
#include "client/ui/testing/item_input.h"
#include "client/ui/testing/pixel_probe.h"
#include "client/ui/window/main_window.h"
#include "identity/identity.h"
#include "network/test_support.h"
#include "platform/testing/temp_folder.h"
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

namespace qm::client::testing {

// A profile that has not been through onboarding yet.
struct FirstRun {};

// One user of the end-to-end tests: a main window in an offscreen window, the window updates
// the worker posts through, the command handlers, onboarding and a real network worker against
// `server`, which waits for the start signal as the program's does. Its account is `identity`,
// else a new one; its voice rooms are built from `voice`. Motion is off. Needs a QGuiApplication
// for the whole run; UI thread.
class EndToEndClient {
 public:
  // The profile is past onboarding: the worker starts at once under `nickname`.
  EndToEndClient(runtime::Runtime& runtime, runtime::UiDispatcher& dispatcher,
                 std::string server_url, std::string nickname,
                 std::shared_ptr<const identity::Identity> identity = nullptr,
                 network::VoiceEnvironment voice = {})
      : EndToEndClient(runtime, dispatcher, std::move(server_url), std::move(identity),
                       std::move(voice)) {
    profile_->profile.nickname = nickname;
    profile_->profile.onboarding_completed = true;
    window_->account().nickname.set(nickname);
    send_start_signal(start_slot_, std::move(nickname));
  }

  // The window shows onboarding; the worker starts when it is finished.
  EndToEndClient(runtime::Runtime& runtime, runtime::UiDispatcher& dispatcher,
                 std::string server_url, FirstRun /*profile*/)
      : EndToEndClient(runtime, dispatcher, std::move(server_url),
                       std::shared_ptr<const identity::Identity>{}, {}) {
    window_->onboarding_state().onboarding_active.set(true);
  }

  EndToEndClient(const EndToEndClient&) = delete;
  EndToEndClient& operator=(const EndToEndClient&) = delete;

  ~EndToEndClient() {
    (void)commands_->try_send(network::Shutdown{});
    // Still waiting for the start signal, it would never read Shutdown.
    if (window_->onboarding_state().onboarding_active.get_untracked()) worker_->abort();
    if (!worker_->wait_for(std::chrono::seconds(30))) {
      worker_->abort();
      (void)worker_->wait_for(std::chrono::seconds(30));
    }
  }

  [[nodiscard]] MainWindow& window() { return *window_; }
  [[nodiscard]] ui::Window& platform() { return *platform_; }
  [[nodiscard]] WorkspaceScreen& workspace() { return *window_->workspace(); }
  [[nodiscard]] ui::MemoryClipboard& clipboard() { return clipboard_; }
  [[nodiscard]] WindowUpdates& updates() { return updates_; }
  [[nodiscard]] const std::shared_ptr<const identity::Identity>& identity() const {
    return identity_;
  }
  [[nodiscard]] std::string account_id() const { return identity_->account_id(); }
  [[nodiscard]] const std::filesystem::path& profile_path() const { return profile_->path; }
  // Step work, the dynamic-node refresh and painting, as the event loop would run them.
  void render() { (void)platform_->render_now(); }
  [[nodiscard]] QImage frame() {
    render();
    return platform_->snapshot();
  }
  // Synthetic input through the window's dispatcher, then a refresh.
  void click(ui::Component& component, std::uint32_t index) {
    click_item(platform_->input(), component, index);
    render();
  }
  void key(std::string_view text, ui::KeyboardModifiers modifiers = {}) {
    press_key(platform_->input(), text, modifiers);
    render();
  }

 private:
  EndToEndClient(runtime::Runtime& runtime, runtime::UiDispatcher& dispatcher,
                 std::string server_url, std::shared_ptr<const identity::Identity> identity,
                 network::VoiceEnvironment voice)
      : updates_(dispatcher.poster(), window_->as_weak()),
        identity_(
            identity ? std::move(identity)
                     : std::make_shared<const identity::Identity>(identity::Identity::generate())) {
    platform_->set_root(window_);
    platform_->resize(1280, 800);
    profile_->profile = default_profile();
    profile_->path = folder_.path() / "profile.json";
    profile_->profile.server_url = server_url;
    profile_->profile.reduce_motion = true;
    show_profile(*window_, profile_->profile, identity_->account_id());

    auto queue =
        runtime::make_bounded_queue<network::WorkerCommand>(network::kCommandQueueCapacity);
    commands_.emplace(queue.sender);
    auto volumes = runtime::make_watch(VolumeSettings{});
    volumes_.emplace(std::move(volumes.sender));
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
        network::WorkerEnvironment{runtime.handle(), &clock_, connection, std::move(voice)})));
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

// Runs the event loop, refreshing every one of `clients`, until `done` holds; `each` runs
// after every turn. The guard only keeps a broken test from hanging.
template <class Done, class Each>
bool run_until(std::initializer_list<EndToEndClient*> clients, Done done, Each each) {
  QTimer guard;
  guard.setSingleShot(true);
  guard.start(30'000);
  while (!done() && guard.isActive()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    for (EndToEndClient* client : clients) client->render();
    each();
  }
  return done();
}

template <class Done, class Each>
bool run_until(EndToEndClient& client, Done done, Each each) {
  return run_until({&client}, std::move(done), std::move(each));
}

template <class Done>
bool run_until(std::initializer_list<EndToEndClient*> clients, Done done) {
  return run_until(clients, std::move(done), [] {});
}

// Waits until `client` is logged in and has shown its first snapshot.
inline bool wait_online(EndToEndClient& client) {
  return run_until({&client}, [&] { return client.window().connection().online.get_untracked(); });
}

// The number of rows in a model property, 0 without a model.
template <class Row>
std::size_t rows_in(const RowModel<Row>& model) {
  return model ? model->row_count() : 0;
}

// Once online, `client` creates the channel `name` through the core's handler. Answers the
// channel's id once the window shows it, or "" when that never came.
inline std::string create_channel(EndToEndClient& client, const std::string& name) {
  if (!wait_online(client)) return {};
  MainWindow& window = client.window();
  window.channel().create_channel.call(name);
  if (!run_until({&client}, [&] { return !window.channel().channel_id.get_untracked().empty(); })) {
    return {};
  }
  return window.channel().channel_id.get_untracked();
}

// `owner` creates the channel `name` and a one-use invite through the core's handlers, and
// `member`, once online, redeems it. Answers the channel's id once both show it with both
// members, or "" when that never came.
inline std::string join_by_invite(EndToEndClient& owner, EndToEndClient& member,
                                  const std::string& name) {
  const std::string channel = create_channel(owner, name);
  if (channel.empty() || !wait_online(member)) return {};
  MainWindow& a = owner.window();
  MainWindow& b = member.window();
  a.dialogs().create_invite.call(1);
  if (!run_until({&owner}, [&] { return !a.dialogs().invite_link.get_untracked().empty(); }))
    return {};
  b.dialogs().redeem_invite_link.call(a.dialogs().invite_link.get_untracked());
  const bool joined = run_until({&owner, &member}, [&] {
    return b.channel().channel_id.get_untracked() == channel &&
           rows_in(a.channel().members.get_untracked()) == 2 &&
           rows_in(b.channel().members.get_untracked()) == 2;
  });
  return joined ? channel : std::string();
}

// An owner and a member of one channel, each with a window, against the reference server.
class OwnerAndMemberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channel_ = join_by_invite(owner_, member_, "общий");
    ASSERT_FALSE(channel_.empty()) << "the member never joined";
  }

  network::testing::DevServer server_;
  runtime::Runtime runtime_ = *runtime::Runtime::create();
  runtime::UiDispatcher dispatcher_;
  EndToEndClient owner_{runtime_, dispatcher_, server_.origin(), "Алиса"};
  EndToEndClient member_{runtime_, dispatcher_, server_.origin(), "Борис"};
  std::string channel_;
};

}  // namespace qm::client::testing
