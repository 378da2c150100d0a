/*
 * Runs a loopback HTTP/1.1 server, over TLS when a certificate is given, on its own thread, so
 * that tests can script each reply and inspect what arrived. The constructor spawns accept_loop on
 * the io_context and then starts one thread that runs it. Each accepted socket is counted and
 * served by its own detached coroutine, which shakes hands first if TLS is on and then answers
 * requests in a loop. Every parsed request is recorded under the mutex and announced through the
 * condition variable before the handler picks its reply, which lets wait_for_requests block until
 * a count is reached. The destructor stops the io_context and joins the thread.
 */
#include "http/testing/test_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <thread>

namespace qm::http::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {
// Returns an error as the first tuple element instead of throwing, so a failed accept, read, write
// or handshake simply ends the coroutine that met it.
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);
}

struct TestServer::Impl {
  // Port 0 lets the system pick a free port, which port() reads back later. The TLS context exists
  // only when a certificate is given, and its presence alone makes accept_loop use serve_tls and
  // origin() say https.
  Impl(Handler handler, std::optional<TestCertificate> certificate)
      : handler(std::move(handler)), acceptor(io, {asio::ip::make_address("127.0.0.1"), 0}) {
    if (certificate) {
      tls.emplace(ssl::context::tls_server);
      tls->use_certificate_chain(asio::buffer(certificate->certificate));
      tls->use_private_key(asio::buffer(certificate->private_key), ssl::context::pem);
    }
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto accepted_socket = co_await acceptor.async_accept(kAsTuple);
      // Any accept error ends the loop, and no further connections are taken after that.
      if (std::get<0>(accepted_socket)) co_return;
      auto socket = std::move(std::get<1>(accepted_socket));
      {
        std::lock_guard lock(mutex);
        // The count rises before any TLS handshake, so a connection whose handshake fails still
        // counts as accepted.
        ++accepted;
      }
      if (tls) {
        // The shared_ptr keeps the stream alive for as long as the detached coroutine holds it,
        // since no other owner exists.
        auto stream = std::make_shared<ssl::stream<tcp::socket>>(std::move(socket), *tls);
        asio::co_spawn(io, serve_tls(stream), asio::detached);
      } else {
        auto stream = std::make_shared<tcp::socket>(std::move(socket));
        asio::co_spawn(io, serve(stream), asio::detached);
      }
    }
  }

  asio::awaitable<void> serve_tls(std::shared_ptr<ssl::stream<tcp::socket>> stream) {
    // A failed handshake drops the connection without recording any request.
    auto [error] = co_await stream->async_handshake(ssl::stream_base::server, kAsTuple);
    if (!error) co_await serve(stream);
  }

  template <class Stream>
  asio::awaitable<void> serve(std::shared_ptr<Stream> stream) {
    // The buffer lives across loop turns, so bytes read past the end of one request are kept for
    // the next one on the same connection.
    beast::flat_buffer buffer;
    for (;;) {
      beast::http::request<beast::http::string_body> request;
      auto [read_error, bytes] =
          co_await beast::http::async_read(*stream, buffer, request, kAsTuple);
      if (read_error) co_return;
      // A header that is absent yields an empty string; for Accept-Encoding only its presence is
      // recorded.
      ReceivedRequest received{std::string(request.method_string()),
                               std::string(request.target()),
                               std::string(request[beast::http::field::authorization]),
                               std::string(request[beast::http::field::content_type]),
                               request.body(),
                               std::string(request[beast::http::field::user_agent]),
                               request.count(beast::http::field::accept_encoding) > 0};
      {
        std::lock_guard lock(mutex);
        received_requests.push_back(received);
      }
      // The notification comes before the handler runs, so a waiting test can go on while the
      // reply is still pending, as it must for a never_answer reply.
      arrived.notify_all();
      TestReply reply = handler(received);
      // Parks this connection's coroutine on a timer that never fires: the connection stays open
      // and no byte of a reply is sent.
      if (reply.never_answer) co_return co_await hold();
      for (unsigned status : reply.interim) {
        // Each interim status is sent as a bare status line with no headers, ahead of the final
        // reply.
        const std::string interim = "HTTP/1.1 " + std::to_string(status) + " Interim\r\n\r\n";
        auto [error, written] =
            co_await asio::async_write(*stream, asio::buffer(interim), kAsTuple);
        if (error) co_return;
      }
      // After a hand-written reply the coroutine returns, so no further request is read on that
      // connection. For stall_body and break_off, Content-Length announces the whole body but only
      // its first half is sent: with a 1000-byte body the header says 1000 and 500 bytes follow.
      if (reply.close_delimited || reply.stall_body || reply.break_off) {
        // Written by hand: Beast always frames a body it writes.
        std::string raw = "HTTP/1.1 " + std::to_string(reply.status) + " OK\r\n";
        if (reply.close_delimited) {
          raw += "Connection: close\r\n\r\n" + reply.body;
        } else {
          raw += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" +
                 reply.body.substr(0, reply.body.size() / 2);
        }
        auto [error, written] = co_await asio::async_write(*stream, asio::buffer(raw), kAsTuple);
        // stall_body then keeps the connection open with the body unfinished, while break_off
        // returns at once.
        if (!error && reply.stall_body) co_await hold();
        co_return;
      }
      beast::http::response<beast::http::string_body> response(
          static_cast<beast::http::status>(reply.status), 11);
      for (const auto& [name, value] : reply.headers) response.set(name, value);
      response.body() = std::move(reply.body);
      // Chunked replies carry no Content-Length; prepare_payload otherwise sets Content-Length
      // from the body size.
      if (reply.chunked) {
        response.chunked(true);
      } else {
        response.prepare_payload();
      }
      // With close set, the reply carries Connection: close.
      response.keep_alive(!reply.close);
      auto [write_error, written] = co_await beast::http::async_write(*stream, response, kAsTuple);
      // hang_up ends the connection after a reply that did not announce the close, so the client
      // finds out only when it next uses that connection.
      if (write_error || reply.close || reply.hang_up) co_return;
    }
  }

  asio::awaitable<void> hold() {
    // The maximum time point means the wait never ends by itself; the coroutine stays suspended
    // while the io_context runs.
    asio::steady_timer forever(io, asio::steady_timer::time_point::max());
    co_await forever.async_wait(kAsTuple);
  }

  Handler handler;
  asio::io_context io;
  tcp::acceptor acceptor;
  std::optional<ssl::context> tls;
  std::thread thread;

  // Guards accepted and received_requests, which the server thread writes and the test thread
  // reads; mutable so that the const accessors can lock it.
  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::size_t accepted = 0;
  std::vector<ReceivedRequest> received_requests;
};

TestServer::TestServer(Handler handler, std::optional<TestCertificate> tls)
    : impl_(std::make_unique<Impl>(std::move(handler), std::move(tls))) {
  // The accept loop is queued before the thread starts, so it is the first work that run() picks
  // up.
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  // The raw Impl pointer stays valid because the destructor joins the thread before impl_ is
  // freed.
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

TestServer::~TestServer() {
  // Makes run() return even with coroutines still suspended, such as held connections, which
  // otherwise would keep it busy for ever.
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t TestServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string TestServer::origin() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

std::size_t TestServer::connections_accepted() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

std::vector<ReceivedRequest> TestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy taken under the lock, so later arrivals do not change what the caller holds.
  return impl_->received_requests;
}

void TestServer::wait_for_requests(std::size_t count) const {
  std::unique_lock lock(impl_->mutex);
  // The predicate handles requests that have already arrived and spurious wake-ups; a count of 0
  // returns at once, and a count that is never reached blocks for ever.
  impl_->arrived.wait(lock, [&] { return impl_->received_requests.size() >= count; });
}

}  // namespace qm::http::testing
