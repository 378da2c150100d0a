/*
 * Exercises the development server end to end over real loopback sockets. Each test starts a
 * RunningServer, which binds a Server on its own io_context, attaches an Api backed by an
 * in-memory Store and runs the loop on a separate thread. The tests then talk to it through
 * Client, a blocking HTTP/1.1 client on one kept-alive plain or TLS connection, whose login walks
 * challenge and proof to get the bearer token that later requests carry. Covered are the API round
 * trip, refusal of an oversized body, long-polled events ended by a revision change, by the wait
 * running out or by stop, per-account wake-ups, TLS and a failed bind.
 */
#include "devserver/server.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "devserver/api.h"
#include "devserver/store.h"
#include "http/testing/test_certificate.h"
#include "test_support.h"

namespace qm::devserver {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using nlohmann::json;
using tcp = asio::ip::tcp;
using testing::Identity;

// A file that exists for one test.
class TempFile {
 public:
  // The process id is appended to the name so that test processes running side by side do not
  // write the same file in the shared temporary directory.
  TempFile(std::string_view name, const std::string& content)
      : path_(std::filesystem::temp_directory_path() /
              (std::string(name) + "-" + std::to_string(::getpid()))) {
    // The stream is a temporary, so it is closed and flushed before the constructor returns, and
    // the server can read the file at once; a failed write is not checked.
    std::ofstream(path_) << content;
  }
  // Copies are forbidden because two copies would each remove the same file.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { std::filesystem::remove(path_); }
  [[nodiscard]] std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The server on its own thread, as the executable runs it.
class RunningServer {
 public:
  // value() ends the test with an exception if the store cannot be opened, rather than running the
  // server without one.
  explicit RunningServer(ServerOptions options) : store_(Store::open(":memory:").value()) {
    // The bind comes before the Api is built, because the Api's Settings need the server's origin,
    // and the origin carries the port that the bind chose.
    server_ = std::move(Server::bind(io_, options).value());
    // api_ is optional so that it can be built in the constructor body, after server_ exists; its
    // clock is the real system clock.
    api_.emplace(store_, Settings{.origin = server_->origin()},
                 [] { return std::chrono::system_clock::now(); });
    // The Api is attached while no thread is running the loop yet, so nothing on the loop sees a
    // server without an Api.
    server_->serve(*api_);
    // io_.run() returns once the server has stopped and no work is left, which is what lets the
    // destructor's join finish.
    thread_ = std::thread([this] { io_.run(); });
  }
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;
  // The destructor stops first and then joins; joining without stopping would wait on a loop that
  // still has work and never return.
  ~RunningServer() {
    stop();
    thread_.join();
  }

  // Asks the server to stop without waiting for it.
  void stop() {
    // Posting makes Server::stop run on the loop thread, the same thread as the server's handlers,
    // instead of on the test's thread.
    asio::post(io_, [this] { server_->stop(); });
  }

  [[nodiscard]] std::uint16_t port() const { return server_->port(); }
  [[nodiscard]] std::string origin() const { return server_->origin(); }

 private:
  // Declared first, io_ is destroyed last, after server_, api_ and store_ are gone. The thread is
  // joined in the destructor body before any member is destroyed.
  asio::io_context io_;
  Store store_;
  std::unique_ptr<Server> server_;
  std::optional<Api> api_;
  std::thread thread_;
};

struct HttpReply {
  unsigned status = 0;
  json body;
  bool keep_alive = false;
};

// A blocking keep-alive client over one connection, plain or TLS.
template <class Stream>
class Client {
 public:
  template <class... Args>
  Client(std::uint16_t port, Args&&... args) : stream_(io_, std::forward<Args>(args)...) {
    beast::get_lowest_layer(stream_).connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // The check is made at compile time, so the plain client never names handshake, which
    // tcp_stream lacks.
    if constexpr (!std::is_same_v<Stream, beast::tcp_stream>) {
      stream_.handshake(ssl::stream_base::client);
    }
  }

  HttpReply send(http::verb method, std::string_view target, std::string_view token = {},
                 const json& body = nullptr) {
    write(method, target, token, body);
    return read();
  }

  // The halves of send(), for a request whose answer is awaited later.
  void write(http::verb method, std::string_view target, std::string_view token = {},
             const json& body = nullptr) {
    // Version 11 is HTTP/1.1, where the connection stays open unless a side asks to close it.
    http::request<http::string_body> request{method, target, 11};
    request.set(http::field::host, "localhost");
    if (!token.empty()) {
      request.set(http::field::authorization, "Bearer " + std::string(token));
    }
    if (!body.is_null()) {
      request.set(http::field::content_type, "application/json");
      request.body() = body.dump();
    }
    // prepare_payload sets Content-Length from the body, so the server can find where each request
    // ends on the shared connection.
    request.prepare_payload();
    http::write(stream_, request);
  }

  HttpReply read() {
    http::response<http::string_body> response;
    // buffer_ outlives each call, so bytes already read past this response stay there for the next
    // read on the same connection.
    http::read(stream_, buffer_, response);
    // json::parse throws when the body is not JSON, so every reply read through this client must
    // carry a JSON body.
    return {response.result_int(), json::parse(response.body()), response.keep_alive()};
  }

  // Sends the request's header only when `header_only`, as a client would that waits for the
  // server's verdict on its declared body size.
  HttpReply send_raw(http::request<http::string_body>& request, bool header_only = false) {
    http::request_serializer<http::string_body> serializer(request);
    if (header_only) {
      // Only the header goes out; the declared body is never sent, so any answer comes from the
      // Content-Length alone.
      http::write_header(stream_, serializer);
    } else {
      http::write(stream_, serializer);
    }
    return read();
  }

  std::string login(const Identity& identity) {
    // The challenge reply supplies challenge_id, origin and nonce, which the proof below echoes
    // back and signs.
    const auto challenge = send(http::verb::post, "/v1/auth/challenge", {},
                                {{"public_key", identity.public_key_hex()}});
    const auto session =
        send(http::verb::post, "/v1/auth/prove", {},
             {{"challenge_id", challenge.body["challenge_id"]},
              {"nickname", "Сетевой"},
              {"public_key", identity.public_key_hex()},
              {"signature", identity.sign(challenge.body["origin"].template get<std::string>(),
                                          challenge.body["nonce"].template get<std::string>())}});
    EXPECT_EQ(session.status, 200u) << session.body;
    // A failed proof has already been reported by EXPECT_EQ; value() then gives empty text, and
    // requests using it go out without an Authorization header.
    return session.body.value("token", "");
  }

 private:
  asio::io_context io_;
  Stream stream_;
  beast::flat_buffer buffer_;
};

using PlainClient = Client<beast::tcp_stream>;

TEST(ServerTest, ServesTheApiOverLoopbackHttp) {
  RunningServer server({});
  // With default options there is no TLS, so the origin is http on the loopback address and the
  // bound port.
  EXPECT_EQ(server.origin(), "http://127.0.0.1:" + std::to_string(server.port()));
  PlainClient client(server.port());
  const Identity identity;
  const std::string token = client.login(identity);

  const auto created = client.send(http::verb::post, "/v1/channels", token, {{"name", "Сеть"}});
  ASSERT_EQ(created.status, 201u);
  // A 201 keeps the connection open, so the following requests reuse it.
  EXPECT_TRUE(created.keep_alive);
  const std::string messages =
      "/v1/channels/" + created.body["id"].get<std::string>() + "/messages";
  EXPECT_EQ(client.send(http::verb::post, messages, token, {{"body", "привет"}, {"client_id", "x"}})
                .status,
            201u);
  const auto listed = client.send(http::verb::get, messages + "?limit=100", token);
  ASSERT_EQ(listed.status, 200u);
  EXPECT_EQ(listed.body["messages"][0]["body"], "привет");

  // Content-Length is set one byte over kMaxBodyBytes with no body behind it, so the size must be
  // judged from the header.
  http::request<http::string_body> huge{http::verb::post, "/v1/channels", 11};
  huge.set(http::field::authorization, "Bearer " + token);
  huge.content_length(kMaxBodyBytes + 1);
  const auto refused = client.send_raw(huge, true);
  EXPECT_EQ(refused.status, 413u);
  // The connection must close after the refusal: the declared body never arrives, so the stream
  // cannot carry another request.
  EXPECT_FALSE(refused.keep_alive);
}

TEST(ServerTest, EventsPollAnswersAsSoonAsRevisionMoves) {
  ServerOptions options;
  // With an hour's wait, a poll held within the test can only be answered by a change of revision.
  options.events_wait = std::chrono::hours(1);
  RunningServer server(options);
  PlainClient writer(server.port());
  const Identity identity;
  const std::string token = writer.login(identity);
  const auto created = writer.send(http::verb::post, "/v1/channels", token, {{"name", "Лента"}});
  const std::string channel = created.body["id"];

  // The poll holds its connection until it is answered, so it needs a connection of its own apart
  // from the writer's.
  PlainClient poller(server.port());
  const auto now = poller.send(http::verb::get, "/v1/events?after=0", token);
  ASSERT_EQ(now.status, 200u);
  const std::uint64_t revision = now.body["revision"];
  // The channel was created just before, so the current revision is already above 0.
  ASSERT_GT(revision, 0u);

  std::optional<HttpReply> polled;
  // The poll and the post may reach the server in either order: if the post lands first, the poll
  // with after=revision is already behind and is answered at once, so either way the reply is
  // revision + 1.
  std::thread waiting([&] {
    polled = poller.send(http::verb::get, "/v1/events?after=" + std::to_string(revision), token);
  });
  writer.send(http::verb::post, "/v1/channels/" + channel + "/messages", token,
              {{"body", "новое"}, {"client_id", "e1"}});
  waiting.join();
  ASSERT_TRUE(polled.has_value());
  EXPECT_EQ(polled->status, 200u);
  // A single message post moves the revision by exactly 1.
  EXPECT_EQ(polled->body["revision"], revision + 1);
}

TEST(ServerTest, EventsPollAnswersUnchangedRevisionAfterItsWait) {
  ServerOptions options;
  options.events_wait = std::chrono::milliseconds(1);
  RunningServer server(options);
  PlainClient client(server.port());
  const std::string token = client.login(Identity());
  const auto polled = client.send(http::verb::get, "/v1/events?after=0", token);
  EXPECT_EQ(polled.status, 200u);
  // A fresh store with no channels has revision 0, so after=0 finds nothing new, and the 1 ms wait
  // ends with the unchanged revision.
  EXPECT_EQ(polled.body, (json{{"revision", 0}}));
}

// Strangers post in a channel of their own while a bystander holds an events poll: the poll is
// answered only by the first change the bystander can see.
TEST(ServerTest, StrangersPostsDoNotWakeABystandersPoll) {
  ServerOptions options;
  // An hour's wait, so a reply before the bystander's own post could only have come from a
  // wake-up, not from the wait ending.
  options.events_wait = std::chrono::hours(1);
  RunningServer server(options);
  PlainClient strangers(server.port());
  const std::string stranger = strangers.login(Identity());
  const std::string theirs =
      strangers.send(http::verb::post, "/v1/channels", stranger, {{"name", "Чужой"}}).body["id"];

  const Identity bystander_key;
  PlainClient bystander(server.port());
  const std::string token = bystander.login(bystander_key);
  const std::string own =
      bystander.send(http::verb::post, "/v1/channels", token, {{"name", "Свой"}}).body["id"];
  const std::uint64_t revision =
      bystander.send(http::verb::get, "/v1/events?after=0", token).body["revision"];
  // write without read leaves the poll held on the server while the strangers post.
  bystander.write(http::verb::get, "/v1/events?after=" + std::to_string(revision), token);

  // Twenty posts in a channel the bystander cannot see; if one woke the poll, its reply would come
  // before the bystander's own change and the revision check below would fail.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(strangers
                  .send(http::verb::post, "/v1/channels/" + theirs + "/messages", stranger,
                        {{"body", "шум"}, {"client_id", "s" + std::to_string(i)}})
                  .status,
              201u);
  }
  // The bystander's own connection is taken by the held poll, so the same key logs in again on a
  // second connection to make the visible change.
  PlainClient second_device(server.port());
  const std::string second = second_device.login(bystander_key);
  ASSERT_EQ(second_device
                .send(http::verb::post, "/v1/channels/" + own + "/messages", second,
                      {{"body", "своё"}, {"client_id", "b1"}})
                .status,
            201u);
  // This reads the answer to the poll written earlier on this connection.
  const auto polled = bystander.read();
  EXPECT_EQ(polled.status, 200u);
  EXPECT_EQ(polled.body["revision"], revision + 1) << "woken before its own change";
}

TEST(ServerTest, StopAnswersHeldPollsBeforeClosing) {
  ServerOptions options;
  options.events_wait = std::chrono::hours(1);
  RunningServer server(options);
  PlainClient poller(server.port());
  const std::string token = poller.login(Identity());
  poller.send(http::verb::post, "/v1/channels", token, {{"name", "Ждём"}});
  const std::uint64_t revision =
      poller.send(http::verb::get, "/v1/events?after=0", token).body["revision"];
  // This poll stays held, since nothing else changes before stop.
  poller.write(http::verb::get, "/v1/events?after=" + std::to_string(revision), token);
  // A round trip on another connection lets the server take the poll up first.
  PlainClient idle(server.port());
  ASSERT_EQ(idle.send(http::verb::get, "/v1/me", token).status, 200u);

  // stop only posts the request; the held poll must still be answered before the connection
  // closes.
  server.stop();
  const auto answered = poller.read();
  EXPECT_EQ(answered.status, 200u);
  // The answer carries the revision unchanged and asks to close the connection.
  EXPECT_EQ(answered.body, (json{{"revision", revision}}));
  EXPECT_FALSE(answered.keep_alive);
}

TEST(ServerTest, ServesTheApiOverTls) {
  // The certificate is made for the test and written to temporary files, because TlsFiles names
  // paths.
  const qm::http::testing::TestCertificate pem = qm::http::testing::make_test_certificate();
  const TempFile cert("devserver-test-cert.pem", pem.certificate);
  const TempFile key("devserver-test-key.pem", pem.private_key);
  ServerOptions options;
  options.tls = TlsFiles{cert.path(), key.path()};
  RunningServer server(options);
  EXPECT_EQ(server.origin(), "https://127.0.0.1:" + std::to_string(server.port()));

  // This context trusts only the test certificate and checks that it is valid for the name
  // localhost, even though the client connects to 127.0.0.1.
  ssl::context trust(ssl::context::tls_client);
  trust.add_certificate_authority(asio::buffer(pem.certificate));
  trust.set_verify_mode(ssl::verify_peer);
  trust.set_verify_callback(ssl::host_name_verification("localhost"));
  Client<beast::ssl_stream<beast::tcp_stream>> client(server.port(), trust);
  const std::string token = client.login(Identity());
  const auto channels = client.send(http::verb::get, "/v1/channels", token);
  EXPECT_EQ(channels.status, 200u);
  // The store is fresh, so the channel list is empty.
  EXPECT_EQ(channels.body, (json{{"channels", json::array()}}));
}

TEST(ServerTest, RefusesToStartWithMissingCertificate) {
  asio::io_context io;
  ServerOptions options;
  options.tls = TlsFiles{"/nonexistent/cert.pem", "/nonexistent/key.pem"};
  // A certificate that cannot be read makes bind give no server, rather than throwing.
  EXPECT_FALSE(Server::bind(io, options).has_value());
}

}  // namespace
}  // namespace qm::devserver
