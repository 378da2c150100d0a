/*
 * End-to-end tests of the voice request path against a local test server. Requests are built with
 * RoomSignaling and sent through poll_voice_events or send_voice_message on a real runtime, while
 * the test thread blocks on each task. The parameterised cases pin the order in which a reply is
 * read: the body cap, then JSON parsing, then the status, then the failure markers. Fixed tests
 * cover the shape of a message request, a long poll running beside a message, trust in an extra
 * certificate root, and network texts that must not leak credentials or the host.
 */
#include "voice/signaling/voice_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "http/testing/test_server.h"
#include "runtime/runtime.h"
#include "voice/signaling/room_signaling.h"
#include "voice/signaling/voice_http_client.h"

namespace qm::voice {
namespace {

using namespace std::chrono_literals;
using http::testing::ReceivedRequest;
using http::testing::TestReply;
using http::testing::TestServer;

// A fixed ticket and token that the leak test searches for in error texts.
constexpr const char* kTicket = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* kToken = "session-token-secret";

// A runtime for the requests; the test thread waits for each task's outcome.
class VoiceRequestTest : public ::testing::Test {
 protected:
  // Spawns work on the runtime and blocks the test thread until it ends. A task still running
  // after 20 s is recorded as a failure and aborted before its outcome is read.
  template <class T>
  T finish(boost::asio::awaitable<T> work) {
    auto task = runtime_.spawn(std::move(work));
    // A guard against a hang, not a measurement: loopback requests end long before it.
    if (!task.wait_for(20s)) {
      ADD_FAILURE() << "request did not end";
      task.abort();
      static_cast<void>(task.wait_for(20s));
    }
    return task.join_event().poll().value().value();
  }

  // By default only the public roots are trusted, so a test server with its own certificate is
  // refused unless trust is passed in.
  RoomSignaling room(const std::string& origin,
                     const http::TrustConfig& trust = {http::public_roots()}) {
    return RoomSignaling{origin, kToken, kTicket,
                         make_voice_http_client(origin, trust, real_time_).value()};
  }

  runtime::SteadyClock real_time_;
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
};

struct ReplyCase {
  const char* name;
  TestReply reply;
  // The error's kind and text, or nullopt when the reply passes.
  std::optional<VoiceError::Kind> kind;
  // AccessDenied cases leave this empty, so they also assert that the error carries no text.
  std::string text{};
};

class PostVoiceRequest : public VoiceRequestTest,
                         public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(PostVoiceRequest, ReadsJsonFirstThenTheStatusThenTheReply) {
  const auto& param = GetParam();
  TestServer server([&](const ReceivedRequest&) { return param.reply; });

  auto result = finish(poll_voice_events(room(server.origin())));

  if (!param.kind) {
    EXPECT_TRUE(result) << describe_voice_error(result.error());
    return;
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), *param.kind);
  EXPECT_EQ(result.error().text(), param.text);
}

// bytes must be at least 8, the length of the wrapper alone.
std::string json_of_bytes(std::size_t bytes) {
  // {"p":"xxx…"} padded to exactly `bytes`.
  return R"({"p":")" + std::string(bytes - 8, 'x') + R"("})";
}

using Kind = VoiceError::Kind;
constexpr const char* kTooLarge = "Слишком большой ответ голосового сервера";
constexpr const char* kBadReply = "Неверный ответ голосового сервера";

// The limit cases bracket kMaxVoiceReplyBytes under both 200 and 500: a body one byte over is
// refused as too large before its status counts, while one at the limit reaches the status check.
// An HTML 401 or 403 is a bad reply rather than AccessDenied, because JSON is read first. A 302 is
// not followed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PostVoiceRequest,
    ::testing::Values(
        ReplyCase{"empty_2xx", {204, ""}, std::nullopt},
        ReplyCase{"limit_under_200", {200, json_of_bytes(kMaxVoiceReplyBytes)}, std::nullopt},
        ReplyCase{
            "limit_chunked", {200, json_of_bytes(kMaxVoiceReplyBytes), {}, true}, std::nullopt},
        ReplyCase{"over_limit_under_200",
                  {200, json_of_bytes(kMaxVoiceReplyBytes + 1)},
                  Kind::server,
                  kTooLarge},
        ReplyCase{"over_limit_under_500",
                  {500, json_of_bytes(kMaxVoiceReplyBytes + 1), {}, true},
                  Kind::server,
                  kTooLarge},
        ReplyCase{"limit_under_500",
                  {500, json_of_bytes(kMaxVoiceReplyBytes)},
                  Kind::server,
                  "HTTP 500: ошибка подключения"},
        ReplyCase{"html_401", {401, "<html>denied</html>"}, Kind::server, kBadReply},
        ReplyCase{"html_403", {403, "<html>denied</html>"}, Kind::server, kBadReply},
        ReplyCase{"json_401", {401, R"({"error":"not shown"})"}, Kind::access_denied},
        ReplyCase{"json_410", {410, "{}"}, Kind::access_denied},
        ReplyCase{"error_string_500",
                  {500, R"({"error":"Janus недоступен"})"},
                  Kind::server,
                  "HTTP 500: Janus недоступен"},
        ReplyCase{"error_number_500",
                  {500, R"({"error":12})"},
                  Kind::server,
                  "HTTP 500: ошибка подключения"},
        ReplyCase{"error_absent_500", {500, "[]"}, Kind::server, "HTTP 500: ошибка подключения"},
        ReplyCase{"error_empty_500", {500, R"({"error":""})"}, Kind::server, "HTTP 500: "},
        ReplyCase{"redirect_not_followed",
                  {302, "", {{"Location", "https://elsewhere.example/"}}},
                  Kind::server,
                  "HTTP 302: ошибка подключения"},
        ReplyCase{"hangup_with_reason",
                  {200, R"({"janus":"hangup","reason":"DTLS alert"})"},
                  Kind::server,
                  "DTLS alert"},
        ReplyCase{"second_event_fails",
                  {200, R"([{"janus":"event"},{"janus":"error","error":{"reason":"gone"}}])"},
                  Kind::server,
                  "gone"},
        ReplyCase{"trailing_garbage", {200, "{} x"}, Kind::server, kBadReply}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoiceRequestTest, MessageCarriesTargetBodyAndJsepWithBearerCredentials) {
  TestServer server([](const ReceivedRequest&) { return TestReply{200, R"({"janus":"ack"})"}; });
  auto signaling = room(server.origin());

  // The first message carries a jsep and the second omits it, so the bodies below cover both
  // shapes.
  auto with_jsep = finish(send_voice_message(signaling, "publisher", {{"request", "configure"}},
                                             nlohmann::json{{"type", "offer"}, {"sdp", "v=0"}}));
  auto without_jsep = finish(send_voice_message(signaling, "subscriber", {{"request", "start"}}));

  ASSERT_TRUE(with_jsep);
  ASSERT_TRUE(without_jsep);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, std::string("/v2/voice/") + kTicket + "/message");
  EXPECT_EQ(requests[0].authorization, std::string("Bearer ") + kToken);
  EXPECT_EQ(requests[0].content_type, "application/json");
  EXPECT_EQ(nlohmann::json::parse(requests[0].body),
            (nlohmann::json{{"target", "publisher"},
                            {"body", {{"request", "configure"}}},
                            {"jsep", {{"type", "offer"}, {"sdp", "v=0"}}}}));
  // Absent, not null, without a jsep.
  EXPECT_EQ(nlohmann::json::parse(requests[1].body),
            (nlohmann::json{{"target", "subscriber"}, {"body", {{"request", "start"}}}}));
}

TEST_F(VoiceRequestTest, LongPollAndMessageAreInFlightTogether) {
  TestServer server([](const ReceivedRequest& request) {
    // The poll's GET is held open forever, so the message can only finish if it does not wait
    // behind the poll.
    if (request.method == "GET") return TestReply{.never_answer = true};
    return TestReply{200, R"({"janus":"ack"})"};
  });
  auto signaling = room(server.origin());
  auto poll = runtime_.spawn(poll_voice_events(signaling));
  // Waits until the poll has reached the server, so the message is really sent while the poll is
  // in flight.
  server.wait_for_requests(1);

  auto message = finish(send_voice_message(signaling, "publisher", {{"request", "configure"}}));

  EXPECT_TRUE(message);
  EXPECT_FALSE(poll.is_finished());
  // Two accepted connections show that the message did not queue behind the held poll.
  EXPECT_EQ(server.connections_accepted(), 2U);
  poll.abort();
}

TEST_F(VoiceRequestTest, TrustsTheExtraRootAndRefusesAnUnknownCertificate) {
  const auto certificate = http::testing::make_test_certificate();
  TestServer server([](const ReceivedRequest&) { return TestReply{200, "{}"}; }, certificate);
  // Public roots plus the test certificate as an extra anchor, given with this server's origin.
  const http::TrustConfig trusted{http::public_roots(), server.origin(),
                                  http::TrustAnchors::from_pem(certificate.certificate).value()};

  auto accepted = finish(poll_voice_events(room(server.origin(), trusted)));
  auto refused = finish(poll_voice_events(room(server.origin(), {http::public_roots()})));

  EXPECT_TRUE(accepted) << describe_voice_error(accepted.error());
  ASSERT_FALSE(refused);
  // An unknown certificate fails as a Network error, not a Server one.
  EXPECT_EQ(refused.error().kind(), VoiceError::Kind::network);
}

// The room URL holds the ticket and the request the token: both are credentials and neither
// may reach the status line through a network failure.
TEST_F(VoiceRequestTest, NetworkTextsNameNeitherTicketNorToken) {
  std::string origin;
  {
    // The server is destroyed at the end of this block, leaving an origin that nobody listens on.
    TestServer gone([](const ReceivedRequest&) { return TestReply{}; });
    origin = gone.origin();
  }
  TestServer untrusted(
      [](const ReceivedRequest&) {
        return TestReply{200, "{}"};
      },
      http::testing::make_test_certificate());

  // Nobody listening, and a certificate nobody vouches for.
  for (const auto& server_origin : {origin, untrusted.origin()}) {
    auto result = finish(poll_voice_events(room(server_origin)));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), VoiceError::Kind::network);
    const auto text = describe_voice_error(result.error());
    EXPECT_TRUE(text.starts_with("Сеть: ")) << text;
    EXPECT_EQ(text.find(kTicket), std::string::npos) << text;
    EXPECT_EQ(text.find(kToken), std::string::npos) << text;
    // Neither may the loopback address of the test servers appear.
    EXPECT_EQ(text.find("127.0.0.1"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace qm::voice
