#include <gtest/gtest.h>

#include <string>

#include "client/src/network/worker.h"
#include "test_support.h"

namespace qm::client::network {
namespace {

using namespace std::chrono_literals;
using http::testing::TestReply;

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
    testing::ScriptedServer server;
    server.set_reply("GET /v1/events?after=0", c.feed);
    runtime::ManualClock clock;
    auto runtime = runtime::Runtime::create().value();
    testing::WorkerClient client(runtime, clock, server.origin(), "Алиса", &server);
    client.ui().wait_for("snapshot");

    for (std::size_t poll = 1; poll <= 3; ++poll) {
      if (c.status) client.ui().wait_for(c.status, poll);
      // Parked on the pause, having polled exactly once more.
      clock.wait_for_sleepers(1);
      EXPECT_EQ(server.count("GET /v1/events?after=0"), poll);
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
