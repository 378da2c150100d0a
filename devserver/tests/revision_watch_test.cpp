#include "revision_watch.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <map>
#include <string>

namespace qm::devserver {
namespace {

namespace asio = boost::asio;
using std::chrono::hours;
using std::chrono::milliseconds;

class RevisionWatchTest : public ::testing::Test {
 protected:
  // Starts a wait and runs everything that is ready without blocking.
  void start_wait(const std::string& user_id, milliseconds longest) {
    asio::co_spawn(io_, watch_.wait_change(user_id, longest),
                   [this, user_id](std::exception_ptr failure) {
                     EXPECT_FALSE(failure);
                     ++finished_[user_id];
                   });
    run_ready();
  }

  void run_ready() {
    io_.restart();
    io_.poll();
  }

  asio::io_context io_;
  RevisionWatch watch_;
  std::map<std::string, int> finished_;
};

TEST_F(RevisionWatchTest, WakeEndsOnlyThatUsersWaits) {
  start_wait("anna", hours(1));
  start_wait("anna", hours(1));
  start_wait("boris", hours(1));
  ASSERT_EQ(watch_.waiting(), 3u);

  watch_.wake("nobody");
  run_ready();
  EXPECT_TRUE(finished_.empty());

  watch_.wake("anna");
  run_ready();
  EXPECT_EQ(finished_["anna"], 2);
  EXPECT_EQ(finished_["boris"], 0);
  EXPECT_EQ(watch_.waiting(), 1u);

  // Many waits come and go while boris waits: the map grows and shrinks around his entry.
  for (int i = 0; i < 100; ++i) {
    start_wait("u" + std::to_string(i), hours(1));
  }
  for (int i = 0; i < 100; ++i) {
    watch_.wake("u" + std::to_string(i));
  }
  run_ready();
  EXPECT_EQ(watch_.waiting(), 1u);
  watch_.wake("boris");
  run_ready();
  EXPECT_EQ(finished_["boris"], 1);
  EXPECT_EQ(watch_.waiting(), 0u);
}

TEST_F(RevisionWatchTest, UnchangedRevisionEndsAfterLongestWait) {
  start_wait("anna", milliseconds(0));
  io_.restart();
  io_.run();
  EXPECT_EQ(finished_["anna"], 1);
}

TEST_F(RevisionWatchTest, WakeAllEndsWaitsForStop) {
  start_wait("anna", hours(1));
  start_wait("boris", hours(1));
  watch_.wake_all();
  run_ready();
  EXPECT_EQ(finished_["anna"], 1);
  EXPECT_EQ(finished_["boris"], 1);
}

}  // namespace
}  // namespace qm::devserver
