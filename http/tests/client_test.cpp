/*
 * Tests the HTTP client against the scripted TestServer, covering what goes on the wire, body
 * limits, connection reuse and resending, time-outs, URL rules and certificate checks, and
 * streamed replies. Each test gives a server a handler that returns a TestReply, creates a client
 * through the fixture, and runs send or open as tasks on the fixture's runtime. It then checks
 * both the outcome and the requests and connection counts that the server recorded. Time-out tests
 * pass a ManualClock and advance it only once the server has seen the request, so the client is
 * known to be waiting when time moves.
 */
#include "http/client.h"

#include <gtest/gtest.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "http/errc.h"
#include "http/testing/test_server.h"
#include "runtime/runtime.h"

namespace qm::http {
namespace {

using namespace std::chrono_literals;
using testing::ReceivedRequest;
using testing::TestReply;
using testing::TestServer;

// The size cases treat exactly one MiB as the largest body accepted and one byte more as too
// large.
constexpr std::size_t kMiB = 1024 * 1024;

// A runtime for the client's tasks, and a way to take a finished task's outcome.
class ClientTest : public ::testing::Test {
 protected:
  // Waits for the task and takes its outcome from its join event. If the task has not ended after
  // 20 s, the test is marked failed and the task is aborted and given another 20 s.
  template <class T>
  T finish(runtime::JoinHandle<T>& task) {
    // A guard against a hang, not a measurement: loopback requests end long before it.
    if (!task.wait_for(20s)) {
      ADD_FAILURE() << "request did not end";
      task.abort();
      static_cast<void>(task.wait_for(20s));
    }
    return task.join_event().poll().value().value();
  }

  Outcome send(const std::shared_ptr<Client>& client, Request request) {
    auto task = runtime_.spawn(client->send(std::move(request)));
    return finish(task);
  }

  // Uses the real steady clock unless a test passes its own clock to control time.
  std::shared_ptr<Client> make_client(const std::string& server_url, const TrustConfig& trust = {},
                                      const runtime::Clock* clock = nullptr) {
    return Client::create(server_url, trust, clock ? *clock : real_time_).value();
  }

  runtime::SteadyClock real_time_;
  // Declared after real_time_, so the clock exists before the runtime and the clients that refer
  // to it.
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
};

// A POST given a token and a JSON body must arrive with a Bearer header and a JSON content type,
// and with its query string intact in the target. A DELETE given neither must arrive with both
// headers empty.
TEST_F(ClientTest, SendsTheRequestAsGivenAndReturnsTheReply) {
  TestServer server([](const ReceivedRequest& request) {
    return TestReply{201, "{\"echo\":\"" + request.target + "\"}"};
  });
  auto client = make_client(server.origin());

  // Positional fields: method, URL, token, then JSON body.
  auto reply = send(client, {Method::post, server.origin() + "/v1/channels?x=1", "tok",
                             std::string(R"({"name":"a"})")});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(reply->body, R"({"echo":"/v1/channels?x=1"})");

  ASSERT_TRUE(send(client, {Method::del, server.origin() + "/v1/channels/c1"}));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].authorization, "Bearer tok");
  EXPECT_EQ(requests[0].content_type, "application/json");
  EXPECT_EQ(requests[0].body, R"({"name":"a"})");
  EXPECT_EQ(requests[1].method, "DELETE");
  EXPECT_EQ(requests[1].authorization, "");
  EXPECT_EQ(requests[1].content_type, "");
}

// The body limit holds for error statuses and for every framing: with Content-Length, chunked, and
// ended by closing the connection.
TEST_F(ClientTest, BodiesAreBoundedWhateverTheStatus) {
  enum class Framing { length, chunked, close };
  struct Case {
    unsigned status;
    std::size_t bytes;
    Framing framing;
    bool accepted;
  };
  // Exactly kMiB passes under each framing, and kMiB + 1 fails. The 404 case shows that a refused
  // body still reports the status it came with.
  const Case cases[] = {
      {200, kMiB, Framing::length, true},       {200, kMiB, Framing::chunked, true},
      {200, kMiB, Framing::close, true},        {200, kMiB + 1, Framing::length, false},
      {404, kMiB + 1, Framing::length, false},  {200, kMiB + 1, Framing::close, false},
      {200, 2 * kMiB, Framing::chunked, false}, {200, 2 * kMiB, Framing::length, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.status << " " << c.bytes << " framing " << static_cast<int>(c.framing));
    // A fresh server for each case, so connection counts and recorded requests never carry over
    // between cases.
    TestServer server([&](const ReceivedRequest&) {
      return TestReply{.status = c.status,
                       .body = std::string(c.bytes, 'x'),
                       .chunked = c.framing == Framing::chunked,
                       .close_delimited = c.framing == Framing::close};
    });
    auto reply = send(make_client(server.origin()), {Method::get, server.origin() + "/big"});
    if (c.accepted) {
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->body.size(), c.bytes);
    } else {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error().error, errc::body_too_large);
      // The error keeps the reply's status, so a caller can tell a too-large 404 from a too-large
      // 200.
      EXPECT_EQ(reply.error().status, c.status);
    }
  }
}

// A 302 comes back as the reply itself; the single recorded request shows that the Location was
// not fetched.
TEST_F(ClientTest, RedirectsAreHandedBackUnfollowed) {
  TestServer server([](const ReceivedRequest&) {
    return TestReply{.status = 302, .headers = {{"Location", "/elsewhere"}}};
  });
  auto reply = send(make_client(server.origin()), {Method::post, server.origin() + "/v1/x"});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 302);
  EXPECT_EQ(server.requests().size(), 1U);
}

// Two requests in sequence must share one connection, so the server accepts only one.
TEST_F(ClientTest, ReusesIdleConnectionsAndOpensMoreForRequestsInFlight) {
  TestServer server([](const ReceivedRequest& request) {
    return TestReply{.body = "ok", .never_answer = request.target == "/hold"};
  });
  auto client = make_client(server.origin());
  ASSERT_TRUE(send(client, {Method::get, server.origin() + "/a"}));
  ASSERT_TRUE(send(client, {Method::get, server.origin() + "/b"}));
  EXPECT_EQ(server.connections_accepted(), 1U);

  // A held long-poll takes the idle connection; a command sent meanwhile gets its own.
  auto held = runtime_.spawn(client->send({Method::get, server.origin() + "/hold"}));
  // Waiting until the third request arrives makes sure /hold owns the idle connection before /c is
  // sent; otherwise /c could take that connection first and no second connection would be needed.
  server.wait_for_requests(3);
  ASSERT_TRUE(send(client, {Method::get, server.origin() + "/c"}));
  EXPECT_EQ(server.connections_accepted(), 2U);
  // The aborted long-poll must still end within the guard time.
  held.abort();
  EXPECT_TRUE(held.wait_for(20s));
}

// 1xx replies before the final one are read past, and the connection stays reusable, so the second
// request needs no new connection.
TEST_F(ClientTest, InterimRepliesAreSkippedAndTheFinalOneAnswersTheRequest) {
  struct Case {
    std::vector<unsigned> interim;
    unsigned final_status;
    std::size_t connections;  // after a second request
  };
  // 101 is a final reply on its own; the count of 2 shows that the client then opens a new
  // connection for the next request.
  const Case cases[] = {
      {{103}, 200, 1},
      {{100}, 404, 1},
      {{100, 102, 103}, 200, 1},
      {{}, 101, 2},  // switching protocols ends HTTP on that connection
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.final_status << " after " << c.interim.size());
    TestServer server([&](const ReceivedRequest& request) {
      if (request.target == "/first") {
        return TestReply{.status = c.final_status, .interim = c.interim};
      }
      return TestReply{.body = "second"};
    });
    auto client = make_client(server.origin());
    auto first = send(client, {Method::get, server.origin() + "/first"});
    ASSERT_TRUE(first) << first.error().error.message();
    EXPECT_EQ(first->status, c.final_status);
    auto second = send(client, {Method::get, server.origin() + "/second"});
    ASSERT_TRUE(second) << second.error().error.message();
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(second->body, "second");
    EXPECT_EQ(server.connections_accepted(), c.connections);
  }
}

// Tokens holding CR, LF or NUL fail with invalid_header before anything reaches the server, while
// a space inside a token is allowed.
TEST_F(ClientTest, HeaderValuesThatCouldEndTheirLineAreNeverSent) {
  using namespace std::string_literals;
  TestServer server([](const ReceivedRequest&) { return TestReply{.body = "ok"}; });
  auto client = make_client(server.origin());
  // The s suffix keeps the embedded NUL in "t\0x"; as a plain C string the token would end before
  // it.
  for (const std::string& token : {"t\r\nX-Injected: 1"s, "t\n"s, "t\r"s, "t\0x"s}) {
    auto refused = send(client, {Method::post, server.origin() + "/v1/auth/logout", token});
    ASSERT_FALSE(refused) << ::testing::PrintToString(token);
    EXPECT_EQ(refused.error().error, errc::invalid_header);
  }
  EXPECT_EQ(server.requests().size(), 0U);
  ASSERT_TRUE(send(client, {Method::get, server.origin() + "/v1/channels", "t ok"}));
}

// The server hangs up after every reply without announcing it, so the second request goes out on a
// pooled connection that is already closed. GET and a POST marked repeatable are sent again on a
// new connection and reach the server. A plain POST or DELETE fails instead, leaving only the
// first request recorded.
TEST_F(ClientTest, OnlyRequestsThatCannotActTwiceAreResentWhenTheIdleConnectionWasClosed) {
  struct Case {
    Method method;
    bool repeatable;
    bool resent;
  };
  const Case cases[] = {
      {Method::get, false, true},
      {Method::post, true, true},  // a message with its client id
      {Method::post, false, false},
      {Method::del, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.method) << " " << c.repeatable);
    TestServer server(
        [](const ReceivedRequest&) { return TestReply{.body = "ok", .hang_up = true}; });
    auto client = make_client(server.origin());
    ASSERT_TRUE(send(client, {Method::get, server.origin() + "/a"}));
    auto second = send(client, {.method = c.method,
                                .url = server.origin() + "/b",
                                .json_body = std::string("{}"),
                                .repeatable = c.repeatable});
    EXPECT_EQ(second.has_value(), c.resent);
    EXPECT_EQ(server.requests().size(), c.resent ? 2U : 1U);
    if (!second) {
      // The failure must come from the closed connection, not from waiting out a deadline.
      EXPECT_NE(second.error().error, errc::timed_out);
    }
  }
}

// The client's deadlines follow the ManualClock it was given: 35 s of manual time ends an
// unanswered request, and a request's own 12 s time-out ends one after 12 s.
TEST_F(ClientTest, TimesOutOnTheClockItWasGiven) {
  TestServer server([](const ReceivedRequest&) { return TestReply{.never_answer = true}; });
  runtime::ManualClock clock;
  auto client = make_client(server.origin(), {}, &clock);

  auto whole = runtime_.spawn(client->send({Method::get, server.origin() + "/events"}));
  // The request must be in flight before the clock moves; otherwise the deadline could start after
  // the advance.
  server.wait_for_requests(1);
  clock.advance(35s);
  auto timed_out = finish(whole);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().error, errc::timed_out);

  // A request's own time-out replaces the total one.
  auto login = runtime_.spawn(client->send(
      {.method = Method::post, .url = server.origin() + "/v1/auth/challenge", .timeout = 12s}));
  // Two requests recorded means the login request has reached the server before its 12 s are
  // counted.
  server.wait_for_requests(2);
  clock.advance(12s);
  auto login_timed_out = finish(login);
  ASSERT_FALSE(login_timed_out);
  EXPECT_EQ(login_timed_out.error().error, errc::timed_out);
}

// A body cut off after half its announced length must not time out at 34 s but must at 35 s;
// wait_for(0s) checks for an ending without blocking.
TEST_F(ClientTest, ABodyThatStopsComingTimesOutAfterThirtyFiveSeconds) {
  TestServer server([](const ReceivedRequest&) {
    return TestReply{.body = std::string(1000, 'x'), .stall_body = true};
  });
  runtime::ManualClock clock;
  auto client = make_client(server.origin(), {}, &clock);
  auto stalled = runtime_.spawn(client->send({Method::get, server.origin() + "/v1/channels"}));
  server.wait_for_requests(1);
  clock.advance(34s);
  EXPECT_FALSE(stalled.wait_for(0s));
  clock.advance(1s);
  auto timed_out = finish(stalled);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().error, errc::timed_out);
}

// A bare acceptor instead of TestServer, so the client's TLS hello gets no answer. The request
// must still be pending after 7 s and must time out at 8 s.
TEST_F(ClientTest, ATlsHandshakeThatNeverEndsTimesOutAfterEightSeconds) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::string origin =
      "https://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
  runtime::ManualClock clock;
  auto client = make_client(origin, {public_roots()}, &clock);
  auto request = runtime_.spawn(client->send({Method::get, origin + "/v1/channels"}));

  // The connection is up and the client's hello has arrived; the server says nothing.
  auto socket = acceptor.accept();
  std::array<char, 1> hello{};
  // Reading one byte shows that the hello was sent, so the clock moves only while the handshake is
  // under way.
  socket.read_some(boost::asio::buffer(hello));
  clock.advance(7s);
  EXPECT_FALSE(request.wait_for(0s));
  clock.advance(1s);
  auto timed_out = finish(request);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().error, errc::timed_out);
}

// The acceptor is closed at the end of the block, leaving a port with no listener, and the connect
// fails with status 0. The URL cases show that plain http to a non-loopback host is insecure_url,
// while other schemes, relative URLs and user info are invalid_url.
TEST_F(ClientTest, RefusedConnectionsAndBadAddressesFailAsValues) {
  std::uint16_t closed_port = 0;
  {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    closed_port = acceptor.local_endpoint().port();
  }
  const std::string origin = "http://127.0.0.1:" + std::to_string(closed_port);
  auto refused = send(make_client(origin), {Method::get, origin + "/v1/channels"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error, errc::connect_failed);
  EXPECT_EQ(refused.error().status, 0);

  struct Case {
    const char* url;
    errc expected;
  };
  for (const Case& c :
       {Case{"http://example.com/v1", errc::insecure_url},
        Case{"ftp://127.0.0.1/", errc::invalid_url}, Case{"/v1/channels", errc::invalid_url},
        Case{"https://user@127.0.0.1/", errc::invalid_url}}) {
    auto failed = send(make_client(origin), {Method::get, c.url});
    ASSERT_FALSE(failed) << c.url;
    EXPECT_EQ(failed.error().error, c.expected) << c.url;
  }
}

// Pinning the leaf, intermediate or root of the test chain each lets the exact origin connect. A
// client whose URL differs by a trailing slash gets no pin, and the test chain fails against the
// public roots alone.
TEST_F(ClientTest, APinnedCertificateIssuedByACaEndsTheChainItself) {
  const auto chain = testing::make_test_chain();
  TestServer server([](const ReceivedRequest&) { return TestReply{.body = "ok"}; }, chain.served());
  const std::string origin = server.origin();
  for (const auto* pinned : {&chain.leaf, &chain.intermediate, &chain.root}) {
    const TrustConfig trust{public_roots(), origin,
                            TrustAnchors::from_pem(pinned->certificate).value()};
    auto reply = send(make_client(origin, trust), {Method::get, origin + "/v1/me"});
    ASSERT_TRUE(reply) << reply.error().error.message();
    auto elsewhere = send(make_client(origin + "/", trust), {Method::get, origin + "/v1/me"});
    ASSERT_FALSE(elsewhere);
    EXPECT_EQ(elsewhere.error().error, errc::connect_failed);
  }
}

TEST_F(ClientTest, ATrustedCertificateForAnotherNameIsRefused) {
  const auto chain = testing::make_test_chain("DNS:other.example,IP:127.0.0.2");
  TestServer server([](const ReceivedRequest&) { return TestReply{.body = "ok"}; }, chain.served());
  const std::string origin = server.origin();
  for (const auto* pinned : {&chain.leaf, &chain.root}) {
    const TrustConfig trust{public_roots(), origin,
                            TrustAnchors::from_pem(pinned->certificate).value()};
    auto refused = send(make_client(origin, trust), {Method::get, origin + "/v1/me"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().error, errc::connect_failed);
  }
  EXPECT_EQ(server.requests().size(), 0U);
}

TEST_F(ClientTest, PinnedCertificateIsTrustedForTheExactDefaultAddressOnly) {
  const auto certificate = testing::make_test_certificate();
  TestServer server([](const ReceivedRequest&) { return TestReply{.body = "ok"}; }, certificate);
  const std::string origin = server.origin();
  const TrustConfig trust{public_roots(), origin,
                          TrustAnchors::from_pem(certificate.certificate).value()};

  auto pinned = send(make_client(origin, trust), {Method::get, origin + "/v1/me"});
  ASSERT_TRUE(pinned) << pinned.error().error.message();
  EXPECT_EQ(pinned->body, "ok");

  // Another spelling of the same server, or no pin at all: the certificate is unknown.
  const std::string localhost = "https://localhost:" + std::to_string(server.port());
  for (const auto& [client_url, request_url] :
       {std::pair{origin + "/", origin}, std::pair{localhost, localhost},
        std::pair{std::string("https://other.invalid"), origin}}) {
    auto refused = send(make_client(client_url, trust), {Method::get, request_url + "/v1/me"});
    ASSERT_FALSE(refused) << client_url;
    EXPECT_EQ(refused.error().error, errc::connect_failed) << client_url;
  }
}

// Reads a streamed body to its end in pieces of `piece` bytes: every read but the last fills
// the buffer, however the server or TLS cut the body.
boost::asio::awaitable<boost::system::result<std::string>> read_all(StreamedReply reply,
                                                                    std::size_t piece) {
  std::string body;
  std::vector<std::uint8_t> buffer(piece);
  // Set after a read that did not fill the buffer; any later non-empty read then fails the test.
  bool ended_short = false;
  for (;;) {
    auto got = co_await reply.read_some(buffer);
    if (!got) co_return got.error();
    // A read of zero bytes marks the end of the body.
    if (*got == 0) co_return body;
    EXPECT_FALSE(ended_short) << "a short read before the body's end";
    EXPECT_LE(*got, piece);
    ended_short = *got < piece;
    body.append(reinterpret_cast<const char*>(buffer.data()), *got);
  }
}

// 300,000 bytes read in pieces of 100,001 arrive as 100,001, 100,001 and 99,998 bytes, then 0.
// max_body_bytes of 10 does not apply to streamed bodies. Content-Length is reported for the
// declared reply and absent for the chunked one. Both requests carry the configured User-Agent and
// no Accept-Encoding.
TEST_F(ClientTest, StreamedRepliesGiveTheHeaderFirstAndTheBodyInPieces) {
  const std::string big(300'000, 'b');  // above no limit: streamed bodies have none
  TestServer server([&](const ReceivedRequest& request) {
    return TestReply{.body = big, .chunked = request.target == "/chunked"};
  });
  Limits limits;
  limits.max_body_bytes = 10;
  limits.user_agent = "Quillmoor/0.2.7";
  auto client = Client::create(server.origin(), {}, real_time_, limits).value();
  for (const char* path : {"/declared", "/chunked"}) {
    SCOPED_TRACE(path);
    auto opening = runtime_.spawn(client->open({Method::get, server.origin() + path}));
    auto opened = finish(opening);
    ASSERT_TRUE(opened) << opened.error().error.message();
    EXPECT_EQ(opened->status(), 200);
    EXPECT_EQ(opened->content_length(), std::string_view(path) == "/declared"
                                            ? std::optional<std::uint64_t>(big.size())
                                            : std::nullopt);
    auto reading = runtime_.spawn(read_all(std::move(*opened), 100'001));
    auto body = finish(reading);
    ASSERT_TRUE(body) << body.error().message();
    EXPECT_EQ(*body, big);
  }
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.user_agent, "Quillmoor/0.2.7");
    EXPECT_FALSE(request.accept_encoding);
  }
}

// The request's 300 s time-out still applies to body reads after open returns: once it passes,
// read_some fails with timed_out even though the 10-byte body has already been sent.
TEST_F(ClientTest, StreamedBodiesEndAtTheRequestsDeadline) {
  TestServer server([](const ReceivedRequest&) { return TestReply{.body = std::string(10, 'x')}; });
  runtime::ManualClock clock;
  auto client = make_client(server.origin(), {}, &clock);
  auto opening = runtime_.spawn(
      client->open({.method = Method::get, .url = server.origin() + "/setup", .timeout = 300s}));
  auto opened = finish(opening);
  ASSERT_TRUE(opened);
  clock.advance(300s);
  std::vector<std::uint8_t> buffer(4);
  auto reading = runtime_.spawn(opened->read_some(buffer));
  auto read = finish(reading);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), errc::timed_out);
}

TEST_F(ClientTest, HttpsOnlyClientsRefusePlainHttpEvenToThisMachine) {
  TestServer server([](const ReceivedRequest&) { return TestReply{.body = "ok"}; });
  Limits limits;
  limits.https_only = true;
  auto client = Client::create(server.origin(), {}, real_time_, limits).value();
  auto refused = send(client, {Method::get, server.origin() + "/"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error, errc::insecure_url);
  auto opening = runtime_.spawn(client->open({Method::get, server.origin() + "/"}));
  auto not_opened = finish(opening);
  ASSERT_FALSE(not_opened);
  EXPECT_EQ(not_opened.error().error, errc::insecure_url);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ClientTest, TheConnectorRedirectsTheConnectionButNotTheNameChecked) {
  const auto certificate = testing::make_test_certificate();
  TestServer server([](const ReceivedRequest&) { return TestReply{.body = "ok"}; }, certificate);
  const TrustConfig trust{TrustAnchors::from_pem(certificate.certificate).value()};
  Limits limits;
  limits.connector = [port = std::to_string(server.port())](
                         std::string_view, std::string_view) -> std::optional<ConnectTarget> {
    return ConnectTarget{"127.0.0.1", port};
  };
  auto client = Client::create("https://localhost", trust, real_time_, limits).value();
  auto reply = send(client, {Method::get, "https://localhost/v1/me"});
  ASSERT_TRUE(reply) << reply.error().error.message();
  EXPECT_EQ(reply->body, "ok");
  // The certificate names localhost and 127.0.0.1 only.
  auto refused = send(client, {Method::get, "https://example.org/v1/me"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error, errc::connect_failed);
}

}  // namespace
}  // namespace qm::http
