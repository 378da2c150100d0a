/*
 * Runs the HTTP or HTTPS front end on one io_context: an accept loop spawns one coroutine per
 * connection, and each one reads requests, passes them to the Api and writes JSON replies. After
 * each request, the Api's last change goes to the RevisionWatch to wake the held polls it
 * concerns. A reply that is an EventWait is held until a change, a stop or the events timeout, and
 * then answered with the user's revision. Impl is the state all coroutines share. serve() must be
 * called before the loop runs. stop() ends accepting, releases held polls and closes idle
 * connections, while busy ones finish their reply without keep-alive.
 */
#include "devserver/server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <exception>
#include <functional>
#include <iostream>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "devserver/api.h"
#include "revision_watch.h"

namespace qm::devserver {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::chrono::milliseconds kAcceptRetryPause{100};

Method method_of(http::verb verb) {
  switch (verb) {
    case http::verb::get:
      return Method::get;
    case http::verb::post:
      return Method::post;
    case http::verb::delete_:
      return Method::del;
    default:
      return Method::other;
  }
}

// Completion handler for spawned coroutines: logs a std::exception that ended one; a null pointer
// means the coroutine finished normally.
void report_failure(std::exception_ptr failure) {
  if (!failure) {
    return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::cerr << "quillmoor-devserver: connection failed: " << e.what() << '\n';
  }
}

}  // namespace

struct Server::Impl {
  Impl(asio::io_context& io, const ServerOptions& options)
      : io(io), options(options), acceptor(io) {}

  asio::io_context& io;
  ServerOptions options;
  tcp::acceptor acceptor;
  std::optional<ssl::context> tls;
  tcp::endpoint local;  // kept past stop(), which closes the acceptor
  // Set by serve(); connections are only accepted after that.
  Api* api = nullptr;
  RevisionWatch watch;
  bool stopping = false;
  // Each connection takes the next id, so an id is never given out twice.
  std::uint64_t next_connection = 0;
  struct Connection {
    std::function<void()> close;
    // Waiting for a request: nothing owed, so stop() may close it at once.
    bool idle = true;
  };
  // Open connections by id, each with a callback that closes its socket; stop() goes through them.
  std::unordered_map<std::uint64_t, Connection> connections;
};

namespace {

// Keeps a connection known to stop() while it is open.
class ConnectionEntry {
 public:
  // Registers the connection on construction and removes it on destruction. The close callback
  // holds a reference to the stream, so an entry must be destroyed before its stream; the
  // declaration order in run_connection ensures this.
  ConnectionEntry(Server::Impl& impl, beast::tcp_stream& stream)
      : impl_(impl), id_(impl.next_connection++) {
    impl_.connections.emplace(id_, Server::Impl::Connection{[&stream] { stream.close(); }});
  }
  ConnectionEntry(const ConnectionEntry&) = delete;
  ConnectionEntry& operator=(const ConnectionEntry&) = delete;
  ~ConnectionEntry() { impl_.connections.erase(id_); }

  // at() throws if the id is gone, which cannot happen while this entry exists.
  void set_idle(bool idle) { impl_.connections.at(id_).idle = idle; }

 private:
  Server::Impl& impl_;
  std::uint64_t id_;
};

template <class Stream>
asio::awaitable<void> serve_requests(Server::Impl& impl, Stream& stream, ConnectionEntry& entry) {
  beast::tcp_stream& tcp_layer = beast::get_lowest_layer(stream);
  beast::flat_buffer buffer;
  while (!impl.stopping) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kMaxBodyBytes);
    // A client that stays silent is dropped after idle_timeout, counted afresh for each request.
    tcp_layer.expires_after(impl.options.idle_timeout);
    entry.set_idle(true);
    auto [read_error, read_bytes] = co_await http::async_read(stream, buffer, parser, kUseTuple);
    entry.set_idle(false);
    // An oversized body is still answered, with 413, but the connection then closes because the
    // rest of that body was never read.
    const bool too_large = read_error == http::error::body_limit;
    if (read_error && !too_large) {
      // Closed, timed out or not HTTP: there is nobody to give an answer to.
      co_return;
    }

    auto& message = parser.get();
    Response response;
    bool keep_alive = message.keep_alive() && !too_large;
    if (too_large) {
      response = {413, R"({"error":"Слишком большой запрос"})"};
    } else {
      Reply reply = impl.api->handle({
          .method = method_of(message.method()),
          .target = std::string(message.target()),
          .authorization = std::string(message[http::field::authorization]),
          .body = std::move(message.body()),
      });
      // Every handled request reports its change, which may wake polls held on other connections.
      impl.watch.wake(impl.api->last_change());
      if (auto* wait = std::get_if<EventWait>(&reply)) {
        // A poll that arrives while the server stops is answered at once.
        if (!impl.stopping) {
          // A held poll can last longer than idle_timeout, so the deadline is lifted while it
          // waits.
          tcp_layer.expires_never();
          co_await impl.watch.wait_change(*wait, impl.options.events_wait);
        }
        // Whether the wait was woken, timed out or stopped, the reply is the user's revision read
        // after the wait.
        response = impl.api->revision_reply(wait->user_id);
      } else {
        response = std::get<Response>(std::move(reply));
      }
    }

    http::response<http::string_body> reply{static_cast<http::status>(response.status),
                                            message.version()};
    reply.set(http::field::content_type, "application/json; charset=utf-8");
    reply.set(http::field::cache_control, "no-store");
    // Once the server is stopping, every reply ends its connection.
    reply.keep_alive(keep_alive && !impl.stopping);
    reply.body() = std::move(response.body);
    reply.prepare_payload();
    // Writes get io_timeout so that a client that stops reading cannot hold the connection.
    tcp_layer.expires_after(impl.options.io_timeout);
    auto [write_error, written] = co_await http::async_write(stream, reply, kUseTuple);
    if (write_error || !reply.keep_alive()) {
      break;
    }
  }

  // Plain TCP just sends its FIN; TLS sends close_notify and may wait for the peer, bounded by
  // io_timeout.
  tcp_layer.expires_after(impl.options.io_timeout);
  if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  } else {
    // The peer may already be gone; the connection ends either way.
    co_await stream.async_shutdown(kUseTuple);
  }
}

asio::awaitable<void> run_connection(Server::Impl& impl, tcp::socket socket) {
  if (impl.stopping) {
    // Accepted just before stop(): the socket closes with this frame.
    co_return;
  }
  if (impl.tls) {
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *impl.tls);
    // Registered before the handshake while marked idle, so stop() can close a connection that is
    // still handshaking.
    ConnectionEntry entry(impl, beast::get_lowest_layer(stream));
    beast::get_lowest_layer(stream).expires_after(impl.options.io_timeout);
    auto [handshake_error] = co_await stream.async_handshake(ssl::stream_base::server, kUseTuple);
    if (!handshake_error) {
      co_await serve_requests(impl, stream, entry);
    }
  } else {
    beast::tcp_stream stream(std::move(socket));
    ConnectionEntry entry(impl, stream);
    co_await serve_requests(impl, stream, entry);
  }
}

asio::awaitable<void> accept_connections(Server::Impl& impl) {
  while (!impl.stopping) {
    // stop() closes the acceptor, which ends a pending accept with an error; this flag check then
    // ends the loop instead of pausing.
    auto [accept_error, socket] = co_await impl.acceptor.async_accept(kUseTuple);
    if (impl.stopping) {
      break;
    }
    if (accept_error) {
      // Out of descriptors and the like: pause instead of spinning.
      asio::steady_timer pause(impl.io, kAcceptRetryPause);
      co_await pause.async_wait(kUseTuple);
      continue;
    }
    // Each connection runs on its own, and its failure reaches only report_failure.
    asio::co_spawn(impl.io, run_connection(impl, std::move(socket)), report_failure);
  }
}

}  // namespace

boost::system::result<std::unique_ptr<Server>> Server::bind(asio::io_context& io,
                                                            const ServerOptions& options) {
  auto impl = std::make_unique<Impl>(io, options);
  boost::system::error_code ec;
  if (options.tls) {
    // Only TLS 1.2 or newer is accepted: SSLv2, SSLv3, TLS 1.0 and TLS 1.1 are switched off.
    auto& context = impl->tls.emplace(ssl::context::tls_server);
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                        ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    context.use_certificate_chain_file(options.tls->certificate_chain, ec);
    if (ec) {
      return ec;
    }
    context.use_private_key_file(options.tls->private_key, ssl::context::pem, ec);
    if (ec) {
      return ec;
    }
  }
  const auto address = asio::ip::make_address(options.address, ec);
  if (ec) {
    return ec;
  }
  const tcp::endpoint endpoint(address, options.port);
  auto& acceptor = impl->acceptor;
  // Each step runs only if the previous one succeeded, and the first error is returned.
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) {
    // Lets a restarted server bind a port that old connections still hold in TIME_WAIT.
    acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  }
  if (!ec) {
    acceptor.bind(endpoint, ec);
  }
  if (!ec) {
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
  }
  if (ec) {
    return ec;
  }
  // With port 0 the system picks the port, and local_endpoint reports the real one.
  impl->local = impl->acceptor.local_endpoint();
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() = default;

std::uint16_t Server::port() const noexcept { return impl_->local.port(); }

std::string Server::origin() const {
  const auto address = impl_->local.address();
  const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return std::string(impl_->tls ? "https" : "http") + "://" + host + ":" + std::to_string(port());
}

void Server::serve(Api& api) {
  impl_->api = &api;
  // The loop starts only when the io_context runs; api is kept as a pointer, so it must outlive
  // the server.
  asio::co_spawn(impl_->io, accept_connections(*impl_), report_failure);
}

void Server::stop() {
  impl_->stopping = true;
  boost::system::error_code ignored;
  impl_->acceptor.close(ignored);
  // Held polls are answered with the current revision and then closed, as is any reply being
  // written; only connections that owe nothing are closed here.
  impl_->watch.wake_all();
  // Busy connections are left open; they end after writing their reply, because keep-alive is off
  // once stopping is set.
  for (const auto& [id, connection] : impl_->connections) {
    if (connection.idle) {
      connection.close();
    }
  }
}

}  // namespace qm::devserver
