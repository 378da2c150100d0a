#include "http/client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/system/system_error.hpp>
#include <boost/throw_exception.hpp>
#include <mutex>
#include <vector>

#include "deadline.h"
#include "http/errc.h"
#include "round_trip.h"
#include "target.h"

namespace qm::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
using boost::system::error_code;
using tcp = asio::ip::tcp;

void throw_exception_from_error(const Failure& failure, const boost::source_location& location) {
  boost::throw_exception(boost::system::system_error(failure.error), location);
}

namespace {

using detail::kAsTuple;
using detail::Target;
using Message = detail::RequestMessage;

beast::http::verb verb_of(Method method) {
  switch (method) {
    case Method::get:
      return beast::http::verb::get;
    case Method::post:
      return beast::http::verb::post;
    case Method::del:
      return beast::http::verb::delete_;
  }
  return beast::http::verb::get;
}

// A CR or LF would end the header line and let the rest add headers of its own; a NUL cuts it
// short in some servers.
bool is_safe_header_value(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

boost::system::result<Message> build_message(const Target& target, Request& request) {
  Message message(verb_of(request.method), target.path, 11);
  message.set(beast::http::field::host, target.host_header);
  if (request.bearer_token) {
    if (!is_safe_header_value(*request.bearer_token)) return errc::invalid_header;
    message.set(beast::http::field::authorization, "Bearer " + *request.bearer_token);
  }
  if (request.json_body) {
    message.set(beast::http::field::content_type, "application/json");
    message.body() = std::move(*request.json_body);
  }
  message.prepare_payload();
  return message;
}

// Headers of the client rather than of one request. No Accept-Encoding: bodies come as stored.
void add_client_headers(Message& message, const Limits& limits) {
  if (!limits.user_agent.empty()) message.set(beast::http::field::user_agent, limits.user_agent);
}

error_code connect_failure(error_code error) {
  if (error == asio::error::timed_out) return errc::timed_out;
  return errc::connect_failed;
}

void tune_socket(tcp::socket& socket, const Limits& limits) {
  error_code ignored;  // a socket without these options still works, only less promptly
  socket.set_option(tcp::no_delay(true), ignored);
  socket.set_option(asio::socket_base::keep_alive(true), ignored);
  const int idle = static_cast<int>(limits.keepalive_idle.count());
  const int interval = static_cast<int>(limits.keepalive_interval.count());
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
}

// One connection to one origin, used by one request at a time.
struct Connection {
  std::string origin;
  std::optional<tcp::socket> plain;
  std::optional<ssl::stream<tcp::socket>> tls;
  beast::flat_buffer buffer;
  runtime::Clock::time_point idle_since{};
};

}  // namespace

struct Client::Impl {
  Impl(const runtime::Clock& clock, const Limits& limits, TrustConfig trust, std::string server)
      : clock(clock),
        limits(limits),
        tls_context(ssl::context::tls_client),
        trust(std::move(trust)),
        server_url(std::move(server)) {}

  // Gives the TLS context its anchors before its first connection. Without any, every
  // server's chain fails verification.
  void trust_anchors();

  asio::awaitable<boost::system::result<std::unique_ptr<Connection>>> connect(Target target);
  asio::awaitable<Outcome> exchange(Target target, Message message, bool repeatable,
                                    runtime::Clock::time_point deadline);

  std::unique_ptr<Connection> take_idle(const std::string& origin);
  void keep_idle(std::unique_ptr<Connection> connection);

  const runtime::Clock& clock;
  const Limits limits;
  ssl::context tls_context;
  const TrustConfig trust;
  const std::string server_url;
  std::once_flag trusted_once;

  std::mutex mutex;
  std::vector<std::unique_ptr<Connection>> idle;  // guarded by mutex
};

void Client::Impl::trust_anchors() {
  // Reading the anchors is the costly part of a first connection: plain HTTP never does it, and
  // every client of a process shares the one store.
  std::call_once(trusted_once, [this] {
    const bool pinned = trust.pinned_certificate && server_url == trust.pinned_server_url;
    X509_STORE* store = nullptr;
    if (pinned && trust.roots) {
      store = trust.roots->store_with(trust.pinned_certificate);
    } else if (pinned) {
      store = trust.pinned_certificate->store();
    } else if (trust.roots) {
      store = trust.roots->store();
    }
    if (store != nullptr) SSL_CTX_set1_cert_store(tls_context.native_handle(), store);
    if (pinned) {
      // The built-in certificate may be an intermediate or a leaf issued by a CA: it must end
      // the chain itself instead of needing its own issuer. Set on this client's context, not on
      // the shared store; the public roots are self-signed, so this changes nothing for them, and
      // host names are still checked.
      X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(tls_context.native_handle()),
                                  X509_V_FLAG_PARTIAL_CHAIN);
    }
  });
}

asio::awaitable<boost::system::result<std::unique_ptr<Connection>>> Client::Impl::connect(
    Target target) {
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  std::string address = target.host;
  std::string port = target.port;
#if !QUILLMOOR_DISTRIBUTION_BUILD
  if (limits.connector) {
    if (auto redirected = limits.connector(target.host, target.port)) {
      address = std::move(redirected->address);
      port = std::move(redirected->port);
    }
  }
#endif
  // Not structured bindings: g++ 12 destroys such bindings of a co_await result twice.
  auto resolved = co_await resolver.async_resolve(address, port, kAsTuple);
  if (std::get<0>(resolved)) co_return connect_failure(std::get<0>(resolved));
  tcp::socket socket(executor);
  auto connected = co_await asio::async_connect(socket, std::get<1>(resolved), kAsTuple);
  if (std::get<0>(connected)) co_return connect_failure(std::get<0>(connected));
  tune_socket(socket, limits);

  auto connection = std::make_unique<Connection>();
  connection->origin = target.origin;
  if (!target.tls) {
    connection->plain.emplace(std::move(socket));
    co_return connection;
  }
  trust_anchors();
  auto& stream = connection->tls.emplace(std::move(socket), tls_context);
  error_code address_error;
  asio::ip::make_address(target.host, address_error);
  // Server name indication carries names only, never addresses.
  if (address_error && SSL_set_tlsext_host_name(stream.native_handle(), target.host.c_str()) != 1) {
    co_return make_error_code(errc::tls_setup_failed);
  }
  stream.set_verify_mode(ssl::verify_peer);
  stream.set_verify_callback(ssl::host_name_verification(target.host));
  auto [handshake_error] = co_await stream.async_handshake(ssl::stream_base::client, kAsTuple);
  if (handshake_error) co_return connect_failure(handshake_error);
  co_return connection;
}

asio::awaitable<Outcome> Client::Impl::exchange(Target target, Message message, bool repeatable,
                                                runtime::Clock::time_point deadline) {
  for (int attempt = 0;; ++attempt) {
    // A request sent again goes on a new connection: another idle one may be closed as well.
    auto connection = attempt == 0 ? take_idle(target.origin) : nullptr;
    const bool reused = connection != nullptr;
    if (!connection) {
      const auto connect_deadline = std::min(deadline, clock.now() + limits.connect_timeout);
      auto connected = co_await detail::before_deadline(clock, connect_deadline, connect(target));
      if (!connected) co_return Failure{errc::timed_out};
      if (!*connected) co_return Failure{connected->error()};
      connection = std::move(**connected);
    }
    detail::Exchange exchanged;
    if (connection->tls) {
      exchanged = co_await detail::round_trip(*connection->tls, connection->buffer, message,
                                              limits.max_body_bytes);
    } else {
      exchanged = co_await detail::round_trip(*connection->plain, connection->buffer, message,
                                              limits.max_body_bytes);
    }
    if (!exchanged.outcome && reused && attempt == 0 && exchanged.nothing_received && repeatable) {
      continue;
    }
    if (exchanged.outcome && exchanged.keep_alive) keep_idle(std::move(connection));
    co_return std::move(exchanged.outcome);
  }
}

std::unique_ptr<Connection> Client::Impl::take_idle(const std::string& origin) {
  const auto now = clock.now();
  std::lock_guard lock(mutex);
  std::erase_if(idle, [&](const auto& connection) {
    return now - connection->idle_since >= limits.idle_timeout;
  });
  for (auto it = idle.rbegin(); it != idle.rend(); ++it) {
    if ((*it)->origin == origin) {
      auto connection = std::move(*it);
      idle.erase(std::next(it).base());
      return connection;
    }
  }
  return nullptr;
}

void Client::Impl::keep_idle(std::unique_ptr<Connection> connection) {
  connection->idle_since = clock.now();
  std::lock_guard lock(mutex);
  idle.push_back(std::move(connection));
}

Client::Client(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Client::~Client() = default;

boost::system::result<std::shared_ptr<Client>> Client::create(std::string_view server_url,
                                                              const TrustConfig& trust,
                                                              const runtime::Clock& clock,
                                                              const Limits& limits) {
  std::shared_ptr<Impl> impl;
  try {
    impl = std::make_shared<Impl>(clock, limits, trust, std::string(server_url));
  } catch (const boost::system::system_error& error) {
    return error.code();
  }
  if (SSL_CTX_set_min_proto_version(impl->tls_context.native_handle(), TLS1_2_VERSION) != 1) {
    return make_error_code(errc::tls_setup_failed);
  }
  return std::shared_ptr<Client>(new Client(std::move(impl)));
}

asio::awaitable<Outcome> Client::send(Request request) const {
  auto impl = impl_;  // the idle set outlives a client dropped while this request runs
  auto target = detail::parse_target(request.url, impl->limits.https_only);
  if (!target) co_return Failure{target.error()};
  const auto deadline = impl->clock.now() + request.timeout.value_or(impl->limits.total_timeout);
  auto message = build_message(*target, request);
  if (!message) co_return Failure{message.error()};
  add_client_headers(*message, impl->limits);
  const bool repeatable = request.method == Method::get || request.repeatable;
  auto outcome = co_await detail::before_deadline(
      impl->clock, deadline,
      impl->exchange(std::move(*target), std::move(*message), repeatable, deadline));
  if (!outcome) co_return Failure{errc::timed_out};
  co_return std::move(*outcome);
}

struct StreamedReply::Impl {
  Impl(std::shared_ptr<Client::Impl> client, runtime::Clock::time_point deadline)
      : client(std::move(client)), deadline(deadline) {}

  std::shared_ptr<Client::Impl> client;
  runtime::Clock::time_point deadline;
  std::unique_ptr<Connection> connection;
  std::optional<beast::http::response_parser<beast::http::buffer_body>> parser;
  bool broken = false;  // a read was cut off by the deadline: the stream is in no known state
};

namespace {

// Writes the request and reads reply headers until a final one: interim 1xx replies carry
// nothing for us.
template <class Stream>
asio::awaitable<error_code> send_and_read_header(Stream& stream, StreamedReply::Impl& reply,
                                                 const Message& message) {
  auto [write_error, written] = co_await beast::http::async_write(stream, message, kAsTuple);
  if (write_error) co_return write_error;
  for (;;) {
    auto& parser = reply.parser.emplace();
    parser.body_limit(boost::none);
    auto [header_error, header_bytes] =
        co_await beast::http::async_read_header(stream, reply.connection->buffer, parser, kAsTuple);
    if (header_error) co_return header_error;
    const unsigned status = parser.get().result_int();
    if (status < 100 || status > 999) co_return make_error_code(errc::bad_status);
    if (status >= 200) co_return error_code{};
  }
}

asio::awaitable<error_code> open_stream(StreamedReply::Impl& reply, Target target,
                                        const Message& message) {
  Client::Impl& client = *reply.client;
  const auto connect_deadline =
      std::min(reply.deadline, client.clock.now() + client.limits.connect_timeout);
  auto connected =
      co_await detail::before_deadline(client.clock, connect_deadline, client.connect(target));
  if (!connected) co_return make_error_code(errc::timed_out);
  if (!*connected) co_return connected->error();
  reply.connection = std::move(**connected);
  if (reply.connection->tls) {
    co_return co_await send_and_read_header(*reply.connection->tls, reply, message);
  }
  co_return co_await send_and_read_header(*reply.connection->plain, reply, message);
}

// The whole buffer, or less only where the body ends. A TLS read gives at most one record and
// a server may write in pieces of a few KiB: handing each piece up on its own would cost the
// caller a deadline race and a hand-off per piece.
template <class Stream>
asio::awaitable<boost::system::result<std::size_t>> read_body(Stream& stream,
                                                              StreamedReply::Impl& reply,
                                                              std::span<std::uint8_t> buffer) {
  auto& parser = *reply.parser;
  std::size_t filled = 0;
  while (filled < buffer.size() && !parser.is_done()) {
    auto& body = parser.get().body();
    body.data = buffer.data() + filled;
    body.size = buffer.size() - filled;
    auto [read_error, read_bytes] =
        co_await beast::http::async_read_some(stream, reply.connection->buffer, parser, kAsTuple);
    // need_buffer only says that the buffer given is full.
    if (read_error && read_error != beast::http::error::need_buffer) co_return read_error;
    filled = buffer.size() - parser.get().body().size;
  }
  co_return filled;
}

asio::awaitable<boost::system::result<std::size_t>> read_body_of(StreamedReply::Impl& reply,
                                                                 std::span<std::uint8_t> buffer) {
  if (reply.connection->tls) co_return co_await read_body(*reply.connection->tls, reply, buffer);
  co_return co_await read_body(*reply.connection->plain, reply, buffer);
}

}  // namespace

StreamedReply::StreamedReply(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
StreamedReply::StreamedReply(StreamedReply&&) noexcept = default;
StreamedReply& StreamedReply::operator=(StreamedReply&&) noexcept = default;
StreamedReply::~StreamedReply() = default;

std::uint16_t StreamedReply::status() const noexcept {
  return static_cast<std::uint16_t>(impl_->parser->get().result_int());
}

std::optional<std::uint64_t> StreamedReply::content_length() const noexcept {
  auto length = impl_->parser->content_length();
  if (!length) return std::nullopt;
  return *length;
}

asio::awaitable<boost::system::result<std::size_t>> StreamedReply::read_some(
    std::span<std::uint8_t> buffer) {
  if (impl_->broken || impl_->client->clock.now() >= impl_->deadline) {
    co_return make_error_code(errc::timed_out);
  }
  if (buffer.empty() || impl_->parser->is_done()) co_return std::size_t{0};
  auto read = co_await detail::before_deadline(impl_->client->clock, impl_->deadline,
                                               read_body_of(*impl_, buffer));
  if (!read) {
    impl_->broken = true;
    co_return make_error_code(errc::timed_out);
  }
  co_return *read;
}

asio::awaitable<StreamOutcome> Client::open(Request request) const {
  auto target = detail::parse_target(request.url, impl_->limits.https_only);
  if (!target) co_return Failure{target.error()};
  const auto deadline = impl_->clock.now() + request.timeout.value_or(impl_->limits.total_timeout);
  auto message = build_message(*target, request);
  if (!message) co_return Failure{message.error()};
  add_client_headers(*message, impl_->limits);
  auto reply = std::make_unique<StreamedReply::Impl>(impl_, deadline);
  auto opened = co_await detail::before_deadline(impl_->clock, deadline,
                                                 open_stream(*reply, std::move(*target), *message));
  if (!opened) co_return Failure{errc::timed_out};
  if (*opened) co_return Failure{*opened};
  co_return StreamedReply(std::move(reply));
}

}  // namespace qm::http
