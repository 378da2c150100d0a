#pragma once

#include <boost/system/result.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace boost::asio {
class io_context;
}

// The HTTP(S) listener: one coroutine per connection on the io_context's thread, each request
// handed to an Api. The only waiting besides network I/O is the events long-poll.
//
// Thread contract: the Server, its Api and the io_context's run() share one thread; stop() is
// called there too (post it from elsewhere).
namespace qm::devserver {

class Api;

struct TlsFiles {
  std::string certificate_chain;  // PEM
  std::string private_key;        // PEM
};

struct ServerOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // 0 picks a free port
  std::optional<TlsFiles> tls;
  // The longest an events poll is held before it is answered with an unchanged revision. Clients
  // give up on a request after 35 s, so this stays well below that.
  std::chrono::milliseconds events_wait{std::chrono::seconds(25)};
  // An idle keep-alive connection is closed after this; longer than the 90 s for which clients
  // keep idle connections, so that the client is the one that closes.
  std::chrono::seconds idle_timeout{120};
  std::chrono::seconds io_timeout{30};
};

class Server {
 public:
  // Binds the listening socket; serving starts with serve().
  [[nodiscard]] static boost::system::result<std::unique_ptr<Server>> bind(
      boost::asio::io_context& io, const ServerOptions& options);

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server();

  [[nodiscard]] std::uint16_t port() const noexcept;
  // "http://127.0.0.1:{port}", or https with TLS: the origin clients reach this server at.
  [[nodiscard]] std::string origin() const;

  // Accepts connections and answers them with `api`, which must outlive the io_context's run.
  void serve(Api& api);

  // Stops accepting, answers held polls with the current revision, lets replies being written
  // finish and closes every connection once it owes nothing; run() then returns once the last
  // connection has ended.
  void stop();

  struct Impl;  // the listener's state, shared with its connection coroutines

 private:
  explicit Server(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::devserver
