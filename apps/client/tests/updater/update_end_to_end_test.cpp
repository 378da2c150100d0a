#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <fstream>
#include <future>
#include <thread>

#include "client/src/updater/update_actions.h"
#include "devserver/api.h"
#include "devserver/server.h"
#include "devserver/store.h"
#include "platform/testing/temp_folder.h"
#include "scripted_dialogs.h"
#include "test_release.h"
#include "update_test_support.h"
#include "window_on_event_loop.h"

namespace qm::client {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempFolder;
using platform::testing::write_text;

constexpr char kChecking[] = "Проверяем и при необходимости загружаем обновление…";
constexpr char kOffer[] =
    "Версия 0.2.8 загружена и проверена. Установить обновление? Аккаунт и настройки сохранятся.";
constexpr char kDeclined[] = "Обновление готово. Можно установить позже в настройках.";
constexpr char kRejected[] =
    "Обновление отклонено: подпись, срок действия или параметры выпуска не прошли проверку";

// The reference server over TLS with the test certificate, handing out a release folder.
class ReferenceServer {
 public:
  ReferenceServer(const fs::path& folder, const http::testing::TestCertificate& certificate) {
    write_text(folder / "cert.pem", certificate.certificate);
    write_text(folder / "key.pem", certificate.private_key);
    devserver::ServerOptions options;
    options.tls =
        devserver::TlsFiles{(folder / "cert.pem").string(), (folder / "key.pem").string()};
    options.updates_folder = folder / "release";
    server_ = devserver::Server::bind(io_, options).value();
    server_->serve(api_);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~ReferenceServer() {
    boost::asio::post(io_, [this] { server_->stop(); });
    thread_.join();
  }
  [[nodiscard]] std::uint16_t port() const { return server_->port(); }
  [[nodiscard]] std::uint64_t installer_downloads() const { return server_->installer_downloads(); }

 private:
  devserver::Store store_ = devserver::Store::open(":memory:").value();
  devserver::Api api_{store_, {}, [] { return std::chrono::system_clock::now(); }};
  boost::asio::io_context io_;
  std::unique_ptr<devserver::Server> server_;
  std::thread thread_;
};

class UpdateEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ASSERT_EQ(::setenv("QUILLMOOR_STUB_RECORD", (home_ / "record").c_str(), 1), 0);
    profile_->profile.server_url = "https://localhost";
  }
  void TearDown() override { ::unsetenv("QUILLMOOR_STUB_RECORD"); }

  void publish(devserver::testing::TestRelease release) {
    release.installer = QUILLMOOR_STUB_VERIFIED;
    devserver::testing::write_test_release(home_ / "release", release);
  }

  template <class Done>
  void run_events_until(Done done) {
    QTimer guard;  // keeps a broken test from hanging; not a measurement
    guard.setSingleShot(true);
    guard.start(60'000);
    while (!done() && guard.isActive()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ASSERT_TRUE(done());
  }
  void check_and_wait() {
    const std::size_t asked = dialogs_.questions.size();
    start_update_check(*window(), context_);
    EXPECT_EQ(window()->dialogs().dialog_status.get(), kChecking);
    EXPECT_TRUE(window()->settings().update_busy.get());
    run_events_until([&] { return !running_->load() || dialogs_.questions.size() > asked; });
  }
  std::shared_ptr<MainWindow>& window() { return loop_.window; }

  TempFolder home_;
  http::testing::TestCertificate certificate_ = http::testing::make_test_certificate();
  ReferenceServer server_{home_.path(), certificate_};
  testing::WindowOnEventLoop loop_;
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
  runtime::SteadyClock clock_;
  testing::ScriptedDialogs dialogs_;
  int quits_ = 0;
  UpdateCheckRunning running_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<SharedProfile> profile_ = std::make_shared<SharedProfile>();
  UpdateContext context_{
      updater::testing::test_environment(runtime_.handle(), certificate_, server_.port(), &clock_),
      WindowUpdates(loop_.dispatcher.poster(), loop_.window->as_weak()),
      dialogs_,
      running_,
      [] {
        QCoreApplication::exit(0);
        return true;
      },
      home_ / "data",
      profile_};
};

TEST_F(UpdateEndToEnd, YesRunsTheInstallerAndEndsTheEventLoop) {
  publish({});
  dialogs_.answer_yes = true;
  start_update_check(*window(), context_);
  EXPECT_EQ(window()->dialogs().dialog_status.get(), kChecking);
  EXPECT_TRUE(window()->settings().update_busy.get());
  QTimer guard;  // a hang ends the loop with another code
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(60'000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(dialogs_.texts, std::vector<std::string>{kOffer});
  EXPECT_EQ(dialogs_.questions, std::vector<std::string>{"Обновление Quillmoor"});
  ::waitpid(-1, nullptr, 0);
  std::ifstream record(home_ / "record");
  std::string first_line;
  std::getline(record, first_line);
  EXPECT_EQ(first_line, "identity verified");
  EXPECT_TRUE(running_->load()) << "nothing may start while the program ends";
  EXPECT_EQ(window()->dialogs().dialog_status.get(), kChecking);
}

TEST_F(UpdateEndToEnd, NoKeepsTheDownloadAndALaterCheckOffersItAgain) {
  publish({});
  dialogs_.answer_yes = false;
  check_and_wait();
  run_events_until([&] { return !running_->load(); });
  EXPECT_EQ(window()->dialogs().dialog_status.get(), kDeclined);
  EXPECT_FALSE(window()->settings().update_busy.get());
  EXPECT_EQ(server_.installer_downloads(), 1U);

  check_and_wait();
  run_events_until([&] { return !running_->load(); });
  EXPECT_EQ(dialogs_.texts, (std::vector<std::string>{kOffer, kOffer}));
  EXPECT_EQ(server_.installer_downloads(), 1U);
  EXPECT_FALSE(fs::exists(home_ / "record"));
}

TEST_F(UpdateEndToEnd, ReleasesThatAreNotOffered) {
  struct Case {
    const char* what;
    std::optional<devserver::testing::TestRelease> release;
    const char* expected;
  };
  devserver::testing::TestRelease other_key;
  other_key.other_key = true;
  devserver::testing::TestRelease other_target;
  other_target.target = "windows-x86_64";
  const Case cases[] = {
      {"no release", std::nullopt, "Доступных обновлений нет."},
      {"another key", other_key, kRejected},
      {"another target", other_target, kRejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home_ / "release");
    if (c.release) publish(*c.release);
    check_and_wait();
    EXPECT_EQ(window()->dialogs().dialog_status.get(), c.expected);
    EXPECT_FALSE(window()->settings().update_busy.get());
    EXPECT_TRUE(dialogs_.questions.empty());
  }
  EXPECT_EQ(server_.installer_downloads(), 0U);
}

// The flag is cleared in the same UI closure that shows the outcome: a press while that closure
// waits starts nothing, and the button never looks idle while a check counts as running.
TEST_F(UpdateEndToEnd, APressBeforeTheOutcomeIsShownStartsNothing) {
  publish({});
  std::promise<void> verified;
  context_.environment.verify = [&verified](auto, auto, const auto&) {
    verified.set_value();
    return updater::update_error<identity::ReleaseManifest>(kRejected);
  };
  {
    auto hold = loop_.dispatcher.hold();
    start_update_check(*window(), context_);
    ASSERT_EQ(verified.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    QCoreApplication::processEvents();
    window()->dialogs().dialog_status.set("marker");
    start_update_check(*window(), context_);
    EXPECT_EQ(window()->dialogs().dialog_status.get(), "marker") << "a second check started";
    EXPECT_TRUE(window()->settings().update_busy.get());
    EXPECT_TRUE(running_->load());
  }
  run_events_until([&] { return !running_->load(); });
  EXPECT_EQ(window()->dialogs().dialog_status.get(), kRejected);
  EXPECT_FALSE(window()->settings().update_busy.get());
}

}  // namespace
}  // namespace qm::client
