// The tray against a real tray host: a private X server (Xvfb) and trayer, a small XEmbed tray
// that starts after the client, as a session's panel may. Clicks reach the client through the X
// server. Skipped where Xvfb or trayer is not installed, except in CI.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/src/audio/microphone_test.h"
#include "client/src/window/window_state.h"
#include "client/src/window/window_updates.h"
#include "client/ui/window/logo.h"
#include "client/ui/window/tray.h"
#include "platform/testing/child_process.h"
#include "platform/testing/fake_audio.h"
#include "platform/testing/temp_folder.h"
#include "runtime/clock.h"
#include "runtime/runtime.h"
#include "runtime/ui_poster.h"
#include "ui/anim/ticker.h"
#include "ui/property/event_step.h"
#include "ui/text/qt_text_measurer.h"

namespace qm::client {
namespace {

namespace fs = std::filesystem;
using platform::audio::ConfigRange;
using platform::audio::Direction;
using platform::audio::SampleFormat;
using platform::testing::ChildProcess;
using platform::testing::environment_with;
using platform::testing::find_program;
using platform::testing::read_text;
using platform::testing::TempFolder;

// Only for the X server, the tray and the window system to answer, never for logic.
constexpr int kPatienceMs = 30'000;

// Runs the event loop until `done` holds or the patience runs out; answers `done()`.
template <class Done>
bool events_until(Done done) {
  const QDeadlineTimer deadline(kPatienceMs);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return done();
}

// Xvfb on a display it picks itself and names once it takes connections.
class PrivateXServer {
 public:
  PrivateXServer(const fs::path& program, const TempFolder& folder) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    process_.emplace(program,
                     std::vector<std::string>{"-displayfd", "3", "-screen", "0", "1280x800x24",
                                              "-nolisten", "tcp"},
                     folder / "xvfb.log", platform::testing::ChildOptions{.descriptor_3 = ends[1]});
    ::close(ends[1]);
    std::string number;
    const QDeadlineTimer deadline(kPatienceMs);
    pollfd ready{ends[0], POLLIN, 0};
    char c = 0;
    while (!deadline.hasExpired() && ::poll(&ready, 1, 100) >= 0) {
      if ((ready.revents & (POLLIN | POLLHUP)) == 0) continue;
      if (::read(ends[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(ends[0]);
    if (c == '\n' && !number.empty()) display_ = ":" + number;
  }

  // ":N", once the server runs.
  [[nodiscard]] const std::optional<std::string>& display() const { return display_; }

 private:
  std::optional<ChildProcess> process_;
  std::optional<std::string> display_;
};

// What a user's clicks and a window manager's close request send, through the X server: each
// event goes to the client that made its window, as the server delivers them.
class XSender {
 public:
  XSender() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  XSender(const XSender&) = delete;
  XSender& operator=(const XSender&) = delete;
  ~XSender() { xcb_disconnect(connection_); }

  // The title bar's close button, as the window manager passes it on.
  void request_close(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
  }

  // The tray icon: the window that offers itself for XEmbed, once a tray has taken it in (it is
  // no longer a child of the root) and shows it.
  [[nodiscard]] std::optional<xcb_window_t> embedded_icon() {
    const xcb_atom_t xembed_info = atom("_XEMBED_INFO");
    std::vector<xcb_window_t> pending{root_};
    while (!pending.empty()) {
      const xcb_window_t window = pending.back();
      pending.pop_back();
      xcb_query_tree_reply_t* tree =
          xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
      if (tree == nullptr) continue;
      const xcb_window_t* children = xcb_query_tree_children(tree);
      pending.insert(pending.end(), children, children + xcb_query_tree_children_length(tree));
      const bool embedded = window != root_ && tree->parent != root_;
      std::free(tree);
      if (embedded && has_property(window, xembed_info) && viewable(window)) return window;
    }
    return std::nullopt;
  }

  // A click at `local` in `window`.
  void click(xcb_window_t window, QPoint local, xcb_button_t button = XCB_BUTTON_INDEX_1) {
    xcb_translate_coordinates_reply_t* on_screen = xcb_translate_coordinates_reply(
        connection_,
        xcb_translate_coordinates(connection_, window, root_, static_cast<std::int16_t>(local.x()),
                                  static_cast<std::int16_t>(local.y())),
        nullptr);
    const QPoint global = on_screen ? QPoint(on_screen->dst_x, on_screen->dst_y) : local;
    std::free(on_screen);
    for (const std::uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
      xcb_button_press_event_t event{};
      event.response_type = type;
      event.detail = button;
      // Far apart, so that two clicks never make a double click.
      time_ += 10'000;
      event.time = time_;
      event.root = root_;
      event.event = window;
      event.root_x = static_cast<std::int16_t>(global.x());
      event.root_y = static_cast<std::int16_t>(global.y());
      event.event_x = static_cast<std::int16_t>(local.x());
      event.event_y = static_cast<std::int16_t>(local.y());
      event.same_screen = 1;
      if (type == XCB_BUTTON_RELEASE) event.state = XCB_BUTTON_MASK_1 << (button - 1);
      xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                     reinterpret_cast<const char*>(&event));
    }
    xcb_flush(connection_);
  }

  // A click in the middle of `window`.
  void click_middle(xcb_window_t window, xcb_button_t button = XCB_BUTTON_INDEX_1) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    const QPoint middle = geometry ? QPoint(geometry->width / 2, geometry->height / 2) : QPoint();
    std::free(geometry);
    click(window, middle, button);
  }

 private:
  bool has_property(xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr);
    const bool present = reply != nullptr && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return present;
  }

  bool viewable(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool shown = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return shown;
  }

  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_timestamp_t time_ = 1'000'000;
};

// The program's main window, close button and tray on the private X server, with the real
// microphone test over fake devices whose clock never moves: a test once started keeps running.
struct Client {
  Client() {
    context->step_queue = &steps;
    context->ticker = &ticker;
    context->measurer = &measurer;
    context->window = platform_window;
    window = MainWindow::create(context);
    platform_window->set_root(window);
    platform_window->resize(640, 480);
    answer_close_requests(
        *platform_window, window->as_weak(), [this] { return tray.get(); }, hidden);

    for (const auto& [name, direction] :
         {std::pair{"Mic", Direction::input}, std::pair{"Speakers", Direction::output}}) {
      platform::audio::testing::FakeDeviceSpec device;
      device.name = name;
      device.direction = direction;
      device.ranges = {ConfigRange{48000, 48000, 1, SampleFormat::f32}};
      device.is_default = true;
      devices.add_device(std::move(device));
    }
    microphone_test = install_microphone_test_callbacks(
        *window, MicTestContext{runtime.handle(),
                                WindowUpdates(dispatcher.poster(), window->as_weak()),
                                {devices.host_factory(), &clock, {}, {}}});
  }
  ~Client() { stop_microphone_test(*microphone_test); }

  // As the program makes it after the first frame.
  void make_tray() {
    tray = std::make_unique<Tray>(logo_icon());
    connect_tray(*tray, platform_window, window->as_weak(), hidden,
                 [] { QCoreApplication::quit(); });
  }

  QWindow& qt_window() { return platform_window->qt_window(); }
  [[nodiscard]] bool shown() { return qt_window().isVisible() && qt_window().isExposed(); }

  platform::audio::testing::FakeAudioSystem devices;
  runtime::ManualClock clock;
  runtime::UiDispatcher dispatcher;
  ui::EventStepQueue steps;
  ui::Ticker ticker;
  ui::QtTextMeasurer measurer;
  std::shared_ptr<ui::Window> platform_window =
      ui::Window::create(ui::WindowServices{steps, ticker, measurer, nullptr, {}}).value();
  std::shared_ptr<ui::TreeContext> context = std::make_shared<ui::TreeContext>();
  std::shared_ptr<MainWindow> window;
  HiddenFlag hidden = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<Tray> tray;
  runtime::Runtime runtime = runtime::Runtime::create().value();
  std::shared_ptr<MicTestSlot> microphone_test;
};

class TrayHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto xvfb = find_program("Xvfb");
    trayer_program_ = find_program("trayer");
    if (!xvfb || !trayer_program_) {
      if (std::getenv("CI")) FAIL() << "Xvfb and trayer are required in CI";
      GTEST_SKIP() << "Xvfb or trayer is not installed";
    }
    server_.emplace(*xvfb, folder_);
    ASSERT_TRUE(server_->display()) << read_text(folder_ / "xvfb.log");
    ::setenv("DISPLAY", server_->display()->c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No session bus: the icon goes the XEmbed way, and nothing starts a bus of its own.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder_ / "no-bus").string()).c_str(), 1);
    application_.emplace(argc_, argv_);
    client_.emplace();
  }

  void start_tray_host() {
    trayer_.emplace(
        *trayer_program_,
        std::vector<std::string>{"--edge", "top", "--align", "right", "--widthtype", "request",
                                 "--height", "32", "--transparent", "false"},
        folder_ / "trayer.log",
        platform::testing::ChildOptions{.environment = environment_with({"NO_AT_BRIDGE=1"})});
    ASSERT_TRUE(trayer_->started());
  }

  TempFolder folder_;
  std::optional<fs::path> trayer_program_;
  std::optional<PrivateXServer> server_;
  std::optional<ChildProcess> trayer_;
  int argc_ = 1;
  char name_[24] = "client_tray_host_tests";
  char* argv_[2] = {name_, nullptr};
  std::optional<QApplication> application_;
  std::optional<Client> client_;
};

TEST_F(TrayHostTest, ClosingHidesIntoATrayThatCameLaterAndTheTrayBringsTheWindowBack) {
  Client& c = *client_;
  MainWindow& window = *c.window;
  XSender x;
  const auto native = static_cast<xcb_window_t>(c.qt_window().winId());
  c.platform_window->show();
  ASSERT_TRUE(events_until([&] { return c.shown(); }));

  // No tray host yet: the icon waits for one, and closing only minimises.
  c.make_tray();
  EXPECT_FALSE(c.tray->can_bring_window_back());
  x.request_close(native);
  ASSERT_TRUE(
      events_until([&] { return c.qt_window().windowStates().testFlag(Qt::WindowMinimized); }));
  EXPECT_TRUE(c.qt_window().isVisible());
  EXPECT_FALSE(window.window_hidden().get());
  bring_window_back(window, c.qt_window(), *c.hidden);

  // The host starts after the client, and the icon is embedded in it.
  start_tray_host();
  std::optional<xcb_window_t> icon;
  ASSERT_TRUE(events_until([&] {
    icon = x.embedded_icon();
    return c.tray->can_bring_window_back() && icon;
  })) << read_text(folder_ / "trayer.log");
  EXPECT_FALSE(c.tray->icon().geometry().isEmpty());

  // Closing with a microphone test running and a level shown: into the tray.
  window.settings().start_microphone_test.call();
  ASSERT_TRUE(window.settings().microphone_test_running.get());
  window.voice().voice_level.set(0.7f);
  x.request_close(native);
  ASSERT_TRUE(events_until([&] { return !c.qt_window().isVisible(); }));
  EXPECT_TRUE(window.window_hidden().get());
  EXPECT_TRUE(c.hidden->load());
  EXPECT_EQ(window.voice().voice_level.get(), 0.0f);
  EXPECT_FALSE(window.settings().microphone_test_running.get());
  EXPECT_EQ(window.settings().microphone_test_status.get(), "Тест остановлен. Запись удалена.");

  // A click on the icon brings the window back.
  x.click_middle(*icon);
  ASSERT_TRUE(events_until([&] { return c.shown(); }));
  EXPECT_FALSE(window.window_hidden().get());
  EXPECT_FALSE(c.hidden->load());

  // So does the menu's first entry; the right button on the icon opens the menu, and that
  // alone shows nothing.
  x.request_close(native);
  ASSERT_TRUE(events_until([&] { return !c.qt_window().isVisible(); }));
  QMenu& menu = c.tray->menu();
  const auto menu_shown = [&menu] {
    return menu.isVisible() && menu.windowHandle() != nullptr && menu.windowHandle()->isExposed();
  };
  x.click_middle(*icon, XCB_BUTTON_INDEX_3);
  ASSERT_TRUE(events_until(menu_shown));
  EXPECT_FALSE(c.qt_window().isVisible());
  const auto entries = menu.actions();
  ASSERT_EQ(entries.size(), 3);
  x.click(static_cast<xcb_window_t>(menu.winId()), menu.actionGeometry(entries[0]).center());
  ASSERT_TRUE(events_until([&] { return c.shown() && !menu.isVisible(); }));
  EXPECT_FALSE(window.window_hidden().get());

  // The last entry ends the event loop.
  x.click_middle(*icon, XCB_BUTTON_INDEX_3);
  ASSERT_TRUE(events_until(menu_shown));
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(kPatienceMs);
  x.click(static_cast<xcb_window_t>(menu.winId()), menu.actionGeometry(entries[2]).center());
  EXPECT_EQ(QCoreApplication::exec(), 0) << "the quit entry ended the loop";
}

}  // namespace
}  // namespace qm::client
