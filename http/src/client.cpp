#include "http/client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/system/system_error.hpp>
#include <boost/throw_exception.hpp>
#include <boost/url/parse.hpp>
#include <mutex>
#include <vector>

#include "deadline.h"
#include "http/errc.h"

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

constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

using Message = beast::http::request<beast::http::string_body>;

// Where a request goes, taken apart once.
struct Target {
  bool tls = false;
  std::string host;  // for resolving and certificate checks: no brackets
  std::string port;
  std::string host_header;  // as written in the URL, with the port when one was given
  std::string origin;       // connections are reused only within one origin
  std::string path;         // path and query
};

bool is_this_machine(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

boost::system::result<Target> parse_target(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed || !parsed->has_authority() || parsed->has_userinfo()) return errc::invalid_url;
  Target target;
  const auto scheme = parsed->scheme_id();
  if (scheme != boost::urls::scheme::https && scheme != boost::urls::scheme::http) {
    return errc::invalid_url;
  }
  target.tls = scheme == boost::urls::scheme::https;
  target.host = parsed->host_address();
  if (target.host.empty()) return errc::invalid_url;
  if (!target.tls && !is_this_machine(target.host)) return errc::insecure_url;
  target.port = parsed->has_port() ? std::string(parsed->port()) : (target.tls ? "443" : "80");
  target.host_header = parsed->encoded_host_and_port();
  target.origin = std::string(parsed->scheme()) + "://" + target.host_header;
  target.path = parsed->encoded_path().empty() ? "/" : std::string(parsed->encoded_path());
  if (parsed->has_query()) target.path += "?" + std::string(parsed->encoded_query());
  return target;
}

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

Message build_message(const Target& target, Request& request) {
  Message message(verb_of(request.method), target.path, 11);
  message.set(beast::http::field::host, target.host_header);
  if (request.bearer_token) {
    message.set(beast::http::field::authorization, "Bearer " + *request.bearer_token);
  }
  if (request.json_body) {
    message.set(beast::http::field::content_type, "application/json");
    message.body() = std::move(*request.json_body);
  }
  message.prepare_payload();
  return message;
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

struct Exchange {
  Outcome outcome;
  bool keep_alive = false;
  // The request failed before any byte of a reply arrived: on a reused connection that the
  // server had already closed, the request can be sent again on a new one.
  bool nothing_received = false;
};

template <class Stream>
asio::awaitable<Exchange> round_trip(Stream& stream, beast::flat_buffer& buffer,
                                     const Message& message, std::size_t max_body_bytes) {
  auto [write_error, written] = co_await beast::http::async_write(stream, message, kAsTuple);
  if (write_error) co_return Exchange{Failure{write_error}, false, true};

  beast::http::response_parser<beast::http::string_body> parser;
  parser.body_limit(max_body_bytes);
  auto too_large = [&parser] {
    return Exchange{
        Failure{errc::body_too_large, static_cast<std::uint16_t>(parser.get().result_int())}};
  };
  auto [header_error, header_bytes] =
      co_await beast::http::async_read_header(stream, buffer, parser, kAsTuple);
  if (header_error == beast::http::error::body_limit) co_return too_large();
  if (header_error) co_return Exchange{Failure{header_error}, false, !parser.got_some()};
  const unsigned status = parser.get().result_int();
  if (status < 100 || status > 999) co_return Exchange{Failure{errc::bad_status}};

  auto [body_error, body_bytes] =
      co_await beast::http::async_read(stream, buffer, parser, kAsTuple);
  if (body_error == beast::http::error::body_limit) co_return too_large();
  if (body_error) co_return Exchange{Failure{body_error}};
  const bool keep_alive = parser.get().keep_alive();
  co_return Exchange{Reply{static_cast<std::uint16_t>(status), std::move(parser.get().body())},
                     keep_alive};
}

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
  asio::awaitable<Outcome> exchange(Target target, Message message,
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
  });
}

asio::awaitable<boost::system::result<std::unique_ptr<Connection>>> Client::Impl::connect(
    Target target) {
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  // Not structured bindings: g++ 12 destroys such bindings of a co_await result twice.
  auto resolved = co_await resolver.async_resolve(target.host, target.port, kAsTuple);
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

asio::awaitable<Outcome> Client::Impl::exchange(Target target, Message message,
                                                runtime::Clock::time_point deadline) {
  for (int attempt = 0;; ++attempt) {
    auto connection = take_idle(target.origin);
    const bool reused = connection != nullptr;
    if (!connection) {
      const auto connect_deadline = std::min(deadline, clock.now() + limits.connect_timeout);
      auto connected = co_await detail::before_deadline(clock, connect_deadline, connect(target));
      if (!connected) co_return Failure{errc::timed_out};
      if (!*connected) co_return Failure{connected->error()};
      connection = std::move(**connected);
    }
    Exchange exchanged;
    if (connection->tls) {
      exchanged =
          co_await round_trip(*connection->tls, connection->buffer, message, limits.max_body_bytes);
    } else {
      exchanged = co_await round_trip(*connection->plain, connection->buffer, message,
                                      limits.max_body_bytes);
    }
    if (!exchanged.outcome && reused && attempt == 0 && exchanged.nothing_received) continue;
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
  auto target = parse_target(request.url);
  if (!target) co_return Failure{target.error()};
  const auto deadline = impl->clock.now() + request.timeout.value_or(impl->limits.total_timeout);
  auto message = build_message(*target, request);
  auto outcome = co_await detail::before_deadline(
      impl->clock, deadline, impl->exchange(std::move(*target), std::move(message), deadline));
  if (!outcome) co_return Failure{errc::timed_out};
  co_return std::move(*outcome);
}

}  // namespace qm::http
