/*
 * Tests RevisionWatch on a single io_context that the test drives by hand. Each wait runs as a
 * coroutine that counts its completion in finished_ under its user id. wake ends only the waits
 * that match the given users or channels, including every-channel waits. wake_all ends every wait,
 * and a zero longest wait ends by itself once the context runs.
 */
#include "revision_watch.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace qm::devserver {
namespace {

namespace asio = boost::asio;
using std::chrono::hours;
using std::chrono::milliseconds;

class RevisionWatchTest : public ::testing::Test {
 protected:
  // Starts a wait and runs everything that is ready without blocking.
  void start_wait(const std::string& user_id, milliseconds longest,
                  std::vector<std::string> channel_ids = {}, bool every_channel = false) {
    const EventWait wait{
        .user_id = user_id, .channel_ids = std::move(channel_ids), .every_channel = every_channel};
    // The completion handler fails the test if the coroutine ended with an exception.
    asio::co_spawn(io_, watch_.wait_change(wait, longest),
                   [this, user_id](std::exception_ptr failure) {
                     EXPECT_FALSE(failure);
                     ++finished_[user_id];
                   });
    run_ready();
  }

  // restart is needed because a context that ran out of work stays stopped. poll then runs only
  // what is ready, so waits with hour-long limits stay pending.
  void run_ready() {
    io_.restart();
    io_.poll();
  }

  asio::io_context io_;
  RevisionWatch watch_;
  std::map<std::string, int> finished_;
};

TEST_F(RevisionWatchTest, ChangeEndsOnlyTheWaitsThatSeeIt) {
  start_wait("anna", hours(1), {"a1", "b2"});
  start_wait("anna", hours(1), {"a1", "b2"});
  start_wait("boris", hours(1), {"c3"});
  start_wait("admin", hours(1), {}, true);
  ASSERT_EQ(watch_.waiting(), 4u);

  // A change for a user with no waits must end none of them.
  watch_.wake({.user_ids = {"nobody"}});
  run_ready();
  EXPECT_TRUE(finished_.empty()) << "a user's own change reaches no one else";

  watch_.wake({.channel_ids = {"b2"}});
  run_ready();
  EXPECT_EQ(finished_["anna"], 2);
  EXPECT_EQ(finished_["boris"], 0);
  EXPECT_EQ(finished_["admin"], 1) << "administrators see every channel";
  EXPECT_EQ(watch_.waiting(), 1u);

  watch_.wake({.user_ids = {"boris"}});
  run_ready();
  EXPECT_EQ(finished_["boris"], 1);
  EXPECT_EQ(watch_.waiting(), 0u);
}

TEST_F(RevisionWatchTest, UnchangedRevisionEndsAfterLongestWait) {
  start_wait("anna", milliseconds(0));
  // run, unlike poll, waits for the zero-length timer to fire; with an hour-long limit it would
  // block for that hour.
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
