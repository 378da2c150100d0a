#include "client/src/startup/ui_toolkit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace qm::client {
namespace {

TEST(UiToolkit, PostsAfterTheEventLoopEndedAreDroppedUnrun) {
  int argc = 1;
  char name[13] = "client_tests";
  char* argv[2] = {name, nullptr};
  UiToolkit toolkit(argc, argv);
  const auto poster = toolkit.dispatcher.poster();

  bool ran_in_loop = false;
  poster.post([&] {
    ran_in_loop = true;
    QCoreApplication::quit();
  });
  QApplication::exec();
  EXPECT_TRUE(ran_in_loop);

  // Shutdown still spins the loop (a message box, a restore question): nothing posted by the
  // worker meanwhile may run, and its captures go at once.
  auto capture = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = capture;
  bool ran_after = false;
  poster.post([&ran_after, capture = std::move(capture)] { ran_after = true; });
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran_after);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace qm::client
