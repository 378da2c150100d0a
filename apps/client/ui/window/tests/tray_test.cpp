#include "client/ui/window/tray.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "client/ui/window/logo.h"

namespace qm::client {
namespace {

TEST(Tray, MenuOpensOrQuitsThroughItsTwoCallbacks) {
  int argc = 1;
  char name[16] = "client_ui_tests";
  char* argv[2] = {name, nullptr};
  QApplication app(argc, argv);

  Tray tray(logo_icon());  // a headless session has no tray host: building the icon must not fail
  int opens = 0;
  int quits = 0;
  tray.open_requested().set_handler([&] { ++opens; });
  tray.quit_requested().set_handler([&] { ++quits; });

  const auto actions = tray.menu().actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text().toStdString(), "Открыть Quillmoor");
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text().toStdString(), "Выйти из Quillmoor");

  actions[0]->trigger();
  actions[2]->trigger();
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(quits, 1);

  // Shown although no tray host runs yet, so that one starting later embeds it; until then a
  // hidden window could not come back.
  EXPECT_TRUE(tray.icon().isVisible());
  EXPECT_FALSE(tray.can_bring_window_back());
}

}  // namespace
}  // namespace qm::client
