#include "revision_watch.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>

namespace qm::devserver {
namespace {

namespace asio = boost::asio;
using std::chrono::hours;
using std::chrono::milliseconds;

class RevisionWatchTest : public ::testing::Test {
 protected:
  // Starts a wait and runs everything that is ready without blocking.
  void start_wait(std::uint64_t after, milliseconds longest) {
    asio::co_spawn(io_, watch_.wait_change(after, longest), [this](std::exception_ptr failure) {
      EXPECT_FALSE(failure);
      ++finished_;
    });
    run_ready();
  }

  void run_ready() {
    io_.restart();
    io_.poll();
  }

  asio::io_context io_;
  RevisionWatch watch_{5};
  int finished_ = 0;
};

TEST_F(RevisionWatchTest, ReturnsAtOnceWhenRevisionAlreadyDiffers) {
  start_wait(4, hours(1));
  start_wait(6, hours(1));
  EXPECT_EQ(finished_, 2);
  EXPECT_EQ(watch_.waiting(), 0u);
}

TEST_F(RevisionWatchTest, ChangeWakesEveryWaiter) {
  start_wait(5, hours(1));
  start_wait(5, hours(1));
  ASSERT_EQ(finished_, 0);
  ASSERT_EQ(watch_.waiting(), 2u);

  watch_.publish(5);
  run_ready();
  EXPECT_EQ(finished_, 0) << "the same revision is no change";

  watch_.publish(6);
  run_ready();
  EXPECT_EQ(finished_, 2);
  EXPECT_EQ(watch_.waiting(), 0u);
}

TEST_F(RevisionWatchTest, UnchangedRevisionEndsAfterLongestWait) {
  start_wait(5, milliseconds(0));
  io_.restart();
  io_.run();
  EXPECT_EQ(finished_, 1);
}

TEST_F(RevisionWatchTest, WakeAllEndsWaitsForStop) {
  start_wait(5, hours(1));
  watch_.wake_all();
  run_ready();
  EXPECT_EQ(finished_, 1);
}

}  // namespace
}  // namespace qm::devserver
