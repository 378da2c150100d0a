#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "http/testing/test_server.h"
#include "network/worker.h"
#include "test_support.h"

namespace qm::client::network {
namespace {

using namespace std::chrono_literals;
using http::testing::ReceivedRequest;
using http::testing::TestReply;
using http::testing::TestServer;

// A server that logs anyone in, has no channels, and answers the event feed with `feed`.
class FeedServer {
 public:
  explicit FeedServer(TestReply feed)
      : feed_(std::move(feed)),
        server_([this](const ReceivedRequest& request) { return answer(request); }) {}

  void set_account(std::string account_id) {
    std::lock_guard lock(mutex_);
    account_id_ = std::move(account_id);
  }
  [[nodiscard]] std::string origin() const { return server_.origin(); }
  [[nodiscard]] std::size_t polls() const {
    const auto requests = server_.requests();
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(),
                      [](const ReceivedRequest& r) { return r.target.starts_with("/v1/events"); }));
  }

 private:
  TestReply answer(const ReceivedRequest& request) {
    if (request.target == "/v1/auth/challenge") {
      return TestReply{.body = R"({"challenge_id":"c","nonce":")" + std::string(64, '1') +
                               R"(","origin":")" + server_.origin() + R"("})"};
    }
    if (request.target == "/v1/auth/prove") {
      std::lock_guard lock(mutex_);
      return TestReply{.body = R"({"token":"t","user":{"id":")" + account_id_ +
                               R"(","is_admin":false}})"};
    }
    if (request.target == "/v1/channels") return TestReply{.body = R"({"channels":[]})"};
    return feed_;
  }

  TestReply feed_;
  std::mutex mutex_;
  std::string account_id_;
  TestServer server_;
};

// A feed that fails without ending the session, or answers at once with nothing new, must not
// be polled again at once: the polls wait 2 s, then 4 s, …
TEST(EventFeedTest, AFeedThatCannotBeHeldIsPolledWithGrowingPauses) {
  struct Case {
    const char* name;
    TestReply feed;
    const char* status;  // shown after each poll; nullptr for none
  };
  const Case cases[] = {
      {"404", TestReply{.status = 404, .body = R"({"error":"Нет такого адреса"})"},
       "status: Нет такого адреса"},
      {"unreadable", TestReply{.body = R"({"revision":"7"})"}, "status: Непонятный ответ сервера"},
      {"same revision at once", TestReply{.body = R"({"revision":0})"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeedServer server(c.feed);
    runtime::ManualClock clock;
    auto runtime = runtime::Runtime::create().value();
    testing::WorkerClient client(runtime, clock, server.origin(), "Алиса");
    server.set_account(client.identity().account_id());
    client.ui().wait_for("snapshot");

    for (std::size_t poll = 1; poll <= 3; ++poll) {
      if (c.status) client.ui().wait_for(c.status, poll);
      // Parked on the pause, having polled exactly once more.
      clock.wait_for_sleepers(1);
      EXPECT_EQ(server.polls(), poll);
      clock.advance(std::chrono::seconds(2) * (1 << (poll - 1)));
    }
    if (c.status) client.ui().wait_for(c.status, 4);
    EXPECT_EQ(client.ui().count("connecting"), 1U);
    EXPECT_EQ(client.ui().count("offline"), 0U);
    client.shut_down();
  }
}

}  // namespace
}  // namespace qm::client::network
