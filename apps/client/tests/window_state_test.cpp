/*
 * Tests the window functions against a real offscreen platform window that holds the main window:
 * bring_window_to_front, answer_close_request, minimise_window, and the hand-over that a second
 * launch uses to reach the running instance. Each test sets Qt window states and the main window's
 * window_hidden flag, calls one function, and then checks the states, the visibility and the flag
 * together. The fixture's members are built in declaration order, so the QApplication exists
 * before the platform window is created. The main window is attached in the constructor body.
 */
#include "client/src/window/window_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>
#include <memory>
#include <optional>
#include <string>

#include "client/src/startup/hand_over.h"
#include "client/ui/window/logo.h"
#include "client/ui/window/tray.h"
#include "platform/testing/temp_folder.h"
#include "ui/anim/ticker.h"
#include "ui/property/event_step.h"
#include "ui/text/qt_text_measurer.h"

namespace qm::client {
namespace {

// The main window in a real (offscreen) platform window, as the program builds it.
class RealWindowTest : public ::testing::Test {
 protected:
  // Gives the main window a tree context that points at the fixture's step queue, ticker, measurer
  // and platform window. It then makes the main window the platform window's root and sizes it to
  // 640 by 480.
  RealWindowTest() {
    auto context = std::make_shared<ui::TreeContext>();
    context->step_queue = &steps_;
    context->ticker = &ticker_;
    context->measurer = &measurer_;
    context->window = platform_window_;
    window_ = MainWindow::create(context);
    platform_window_->set_root(window_);
    platform_window_->resize(640, 480);
  }

  QWindow& qt_window() { return platform_window_->qt_window(); }

  int argc_ = 1;
  char name_[13] = "client_tests";
  char* argv_[2] = {name_, nullptr};
  // Built after argc_ and argv_, which it keeps references to, and before platform_window_, whose
  // initialiser creates the window.
  QApplication application_{argc_, argv_};
  ui::EventStepQueue steps_;
  ui::Ticker ticker_;
  ui::QtTextMeasurer measurer_;
  std::shared_ptr<ui::Window> platform_window_ =
      ui::Window::create(ui::WindowServices{steps_, ticker_, measurer_, nullptr, {}}).value();
  std::shared_ptr<MainWindow> window_;
};

TEST_F(RealWindowTest, ComingToTheFrontClearsOnlyTheMinimisedState) {
  struct Case {
    Qt::WindowStates before;
    Qt::WindowStates after;
  };
  // Each case starts hidden with the given states, and only the minimised bit may be dropped.
  // Maximised and full-screen survive, and a window that was only minimised ends with no state.
  const Case cases[] = {
      {Qt::WindowMinimized | Qt::WindowMaximized, Qt::WindowMaximized},
      {Qt::WindowMinimized | Qt::WindowFullScreen, Qt::WindowFullScreen},
      {Qt::WindowMinimized, Qt::WindowNoState},
      {Qt::WindowMaximized, Qt::WindowMaximized},
  };
  for (const Case& c : cases) {
    // Labels any failure with the numeric states of its case.
    SCOPED_TRACE(::testing::Message() << c.before.toInt());
    qt_window().hide();
    qt_window().setWindowStates(c.before);
    window_->window_hidden().set(true);
    bring_window_to_front(*window_, qt_window());
    EXPECT_EQ(qt_window().windowStates(), c.after);
    EXPECT_TRUE(qt_window().isVisible());
    EXPECT_FALSE(window_->window_hidden().get());
  }
}

TEST_F(RealWindowTest, AWindowThatCannotBeShownAgainIsReportedOnStandardErrorOnly) {
  qt_window().hide();
  qt_window().setWindowStates(Qt::WindowMinimized);
  window_->window_hidden().set(true);
  ::testing::internal::CaptureStderr();
  // The injected show always fails with window_not_created. The failure must appear on standard
  // error and nowhere else. The hidden flag is still cleared and the minimised state dropped, but
  // the window stays invisible.
  bring_window_to_front(*window_, qt_window(),
                        [](QWindow&) -> ui::Result<void> { return ui::errc::window_not_created; });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Не удалось открыть окно Quillmoor: The window system did not create the window\n");
  EXPECT_FALSE(window_->window_hidden().get());
  EXPECT_EQ(qt_window().windowStates(), Qt::WindowNoState);
  EXPECT_FALSE(qt_window().isVisible());

  // The window system's own show succeeds here.
  bring_window_to_front(*window_, qt_window());
  EXPECT_TRUE(qt_window().isVisible());
  EXPECT_NE(qt_window().handle(), nullptr);
}

TEST_F(RealWindowTest, CloseMinimisesWhileNoTrayIconCouldBringTheWindowBack) {
  Tray tray(logo_icon());  // offscreen: no tray host, now or later
  // Runs once with a tray that has no host and once with no tray. In both runs the close is
  // refused, and the window is minimised on top of its maximised state instead of being hidden.
  for (const Tray* maybe_tray :
       {static_cast<const Tray*>(&tray), static_cast<const Tray*>(nullptr)}) {
    platform_window_->show();
    qt_window().setWindowStates(Qt::WindowMaximized);
    EXPECT_EQ(answer_close_request(window_.get(), qt_window(), maybe_tray),
              ui::Window::CloseAnswer::keep_open);
    EXPECT_EQ(qt_window().windowStates(), Qt::WindowMinimized | Qt::WindowMaximized);
    EXPECT_FALSE(window_->window_hidden().get());

    // and it comes back as large as it was
    bring_window_to_front(*window_, qt_window());
    EXPECT_EQ(qt_window().windowStates(), Qt::WindowMaximized);
  }
}

TEST_F(RealWindowTest, AShowRequestIsHonouredWhenTheInviteFindsNoRoom) {
  platform::testing::TempFolder data;
  const std::string link = "quillmoor://invite/abc";
  const HandOverInbox inbox(data.path());
  std::optional<std::string> queued;
  bool room = false;
  // Takes the invite only while room is true, and returns whether it did.
  auto queue = [&](const std::string& invite) {
    if (room) queued = invite;
    return room;
  };
  auto bring = [&] { bring_window_to_front(*window_, qt_window()); };

  minimise_window(qt_window());
  // With no room, the poll must still show the window and remove the activate file. The invite
  // file stays for a later poll.
  ASSERT_TRUE(hand_over_to_running_instance(data.path(), link));
  poll_hand_over(inbox, queue, bring);
  EXPECT_FALSE(qt_window().windowStates() & Qt::WindowMinimized);
  EXPECT_FALSE(queued);
  EXPECT_FALSE(std::filesystem::exists(data / "activate-window.txt"));
  EXPECT_TRUE(std::filesystem::exists(data / "incoming-invite.txt"));

  // Every later launch is still shown while the queue stays full, and the invite waits.
  minimise_window(qt_window());
  ASSERT_TRUE(hand_over_to_running_instance(data.path(), std::nullopt));
  poll_hand_over(inbox, queue, bring);
  EXPECT_FALSE(qt_window().windowStates() & Qt::WindowMinimized);

  // Once there is room the invite goes, and brings the window forward on its own.
  room = true;
  minimise_window(qt_window());
  poll_hand_over(inbox, queue, bring);
  EXPECT_EQ(queued, link);
  EXPECT_FALSE(qt_window().windowStates() & Qt::WindowMinimized);
  EXPECT_FALSE(std::filesystem::exists(data / "incoming-invite.txt"));
}

}  // namespace
}  // namespace qm::client
