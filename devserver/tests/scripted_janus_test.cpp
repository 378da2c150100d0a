// The voice relay against a Janus on loopback that answers as each test scripts it: replies no
// real Janus gives must end in a reply to the client, never in a dropped request or a stopped
// task.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "http/testing/test_server.h"
#include "janus_fixture.h"
#include "voice/janus_reply.h"

namespace qm::devserver {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::uint64_t kSession = 111;
constexpr std::uint64_t kHandle = 222;

http::testing::TestReply reply_with(const json& body) {
  return {.status = 200, .body = body.dump()};
}

// Janus's HTTP API as far as the relay uses it: a session, handles and rooms are granted, the
// session's long-poll is held, and attach and keepalive requests get the scripted replies. The
// test awaits the requests by their kind.
class ScriptedJanus {
 public:
  ScriptedJanus(json attach_reply, json keepalive_reply)
      : attach_reply_(std::move(attach_reply)),
        keepalive_reply_(std::move(keepalive_reply)),
        server_([this](const http::testing::ReceivedRequest& request) { return answer(request); }) {
  }

  [[nodiscard]] std::string url() const { return server_.origin() + "/janus"; }

  // Whether `count` requests of the kind ("destroy", "keepalive", …) arrived. A relay that has
  // stopped sending them gets 10 s before the test gives up on it.
  bool await(const std::string& kind, std::ptrdiff_t count = 1) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, 10s, [&] { return std::ranges::count(kinds_, kind) >= count; });
  }

 private:
  http::testing::TestReply answer(const http::testing::ReceivedRequest& request) {
    if (request.method == "GET") return {.never_answer = true};
    const json body = json::parse(request.body, nullptr, false);
    const std::string kind = voice::janus_kind(body);
    {
      std::lock_guard lock(mutex_);
      kinds_.push_back(kind);
    }
    arrived_.notify_all();
    if (kind == "create") return reply_with({{"janus", "success"}, {"data", {{"id", kSession}}}});
    if (kind == "attach") return reply_with(attach_reply_);
    if (kind == "keepalive") return reply_with(keepalive_reply_);
    if (kind == "message") {
      return reply_with(
          {{"janus", "success"},
           {"plugindata",
            {{"plugin", "janus.plugin.videoroom"}, {"data", {{"videoroom", "created"}}}}}});
    }
    return reply_with({{"janus", "success"}});
  }

  const json attach_reply_;
  const json keepalive_reply_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> kinds_;
  http::testing::TestServer server_;
};

const json kAttached = {{"janus", "success"}, {"data", {{"id", kHandle}}}};

// The reference server relaying to the scripted Janus, with a signed-in owner of one channel.
class ScriptedJanusTest : public ::testing::Test {
 protected:
  void start(VoiceOptions voice) {
    voice.janus_url = janus_->url();
    voice.admin_key = "admin";
    ServerOptions options;
    options.voice = std::move(voice);
    server_ = std::make_unique<testing::RunningServer>(std::move(options));
    token_ = server_->login(owner_);
    channel_ =
        server_->request("POST", "/v1/channels", token_, {{"name", "Голос"}}).body.value("id", "");
  }

  testing::HttpReply join() const {
    return server_->request("POST", "/v2/voice/join", token_, {{"channel_id", channel_}});
  }

  std::unique_ptr<ScriptedJanus> janus_;
  std::unique_ptr<testing::RunningServer> server_;
  testing::Identity owner_;
  std::string token_;
  std::string channel_;
};

class MalformedKind : public ScriptedJanusTest, public ::testing::WithParamInterface<json> {};

TEST_P(MalformedKind, AnAttachReplyWithoutAKindEndsTheJoinAndGivesTheSessionBack) {
  json attach = kAttached;
  attach["janus"] = GetParam();
  janus_ = std::make_unique<ScriptedJanus>(attach, json{{"janus", "ack"}});
  start({});
  const auto reply = join();
  EXPECT_EQ(reply.status, 502u);
  EXPECT_EQ(reply.body, (json{{"error", "Медиасервер недоступен"}}));
  EXPECT_TRUE(janus_->await("destroy"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, MalformedKind,
                         ::testing::Values(json(1), json(nullptr), json(true), json::array(),
                                           json::object()));

TEST_F(ScriptedJanusTest, KeepAlivesGoOnPastAReplyWithoutAKind) {
  janus_ = std::make_unique<ScriptedJanus>(kAttached, json{{"janus", 1}});
  VoiceOptions voice;
  // Long enough for several keep-alives however busy the machine is.
  voice.unpolled_limit = 2s;
  voice.keepalive_interval = 10ms;
  start(voice);
  ASSERT_EQ(join().status, 200u);
  EXPECT_TRUE(janus_->await("keepalive", 2));
  // Nobody polls this ticket's events: it is lost, and its session given back.
  EXPECT_TRUE(janus_->await("destroy"));
}

using voice::JanusFailure;

struct CreatedCase {
  const char* name;
  unsigned status;
  const char* body;
  boost::system::result<std::uint64_t, JanusFailure> id;
};

void PrintTo(const CreatedCase& c, std::ostream* out) { *out << c.name; }

class CreatedId : public ::testing::TestWithParam<CreatedCase> {};

TEST_P(CreatedId, IsReadWithoutThrowing) {
  const auto& param = GetParam();
  const auto id = voice::created_id(voice::read_janus_reply(param.status, param.body));
  EXPECT_TRUE(id == param.id) << (id ? std::to_string(*id)
                                     : "failure " + std::to_string(static_cast<int>(id.error())));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreatedId,
    ::testing::Values(
        CreatedCase{"Success", 200, R"({"janus":"success","data":{"id":7}})", 7u},
        CreatedCase{"IdAsText", 200, R"({"janus":"success","data":{"id":"7"}})",
                    JanusFailure::refused},
        CreatedCase{"NegativeId", 200, R"({"janus":"success","data":{"id":-7}})",
                    JanusFailure::refused},
        CreatedCase{"KindAsNumber", 200, R"({"janus":1,"data":{"id":7}})", JanusFailure::refused},
        CreatedCase{"DataNoObject", 200, R"({"janus":"success","data":[7]})",
                    JanusFailure::refused},
        CreatedCase{"SessionGone", 200, R"({"janus":"error","error":{"code":458}})",
                    JanusFailure::session_gone},
        CreatedCase{"HandleGone", 200, R"({"janus":"error","error":{"code":459,"reason":"x"}})",
                    JanusFailure::session_gone},
        CreatedCase{"CodeAsText", 200, R"({"janus":"error","error":{"code":"458"}})",
                    JanusFailure::refused},
        CreatedCase{"ErrorNoObject", 200, R"({"janus":"error","error":458})",
                    JanusFailure::refused},
        CreatedCase{"Array", 200, R"([{"janus":"success","data":{"id":7}}])",
                    JanusFailure::refused},
        CreatedCase{"NotJson", 200, "<html>", JanusFailure::unreachable},
        CreatedCase{"Scalar", 200, "7", JanusFailure::unreachable},
        CreatedCase{"Status500", 500, R"({"janus":"success","data":{"id":7}})",
                    JanusFailure::unreachable}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::devserver
