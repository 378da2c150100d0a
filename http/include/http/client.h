#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/assert/source_location.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/trust_anchors.h"
#include "runtime/clock.h"

// HTTP/1.1 over TLS (or plain TCP for this machine only), for JSON calls to one server.
// No redirects are followed, no default headers are sent, replies are bounded in size and every
// request in time.
namespace qm::http {

enum class Method { get, post, del };

struct Request {
  Method method = Method::get;
  std::string url;                                    // absolute: "https://host[:port]/path?query"
  std::optional<std::string> bearer_token{};          // "Authorization: Bearer {}"; never logged
  std::optional<std::string> json_body{};             // sent as "application/json"
  std::optional<runtime::Clock::duration> timeout{};  // replaces the total time-out
  // A POST or DELETE that the server applies at most once however often it arrives (a message
  // with its client id). Only such requests and GETs are sent again when a reused connection
  // turns out to have been closed; any other one reports the failure instead, because the
  // server may have acted on it.
  bool repeatable = false;
};

struct Reply {
  std::uint16_t status = 0;
  std::string body;
};

// A request that got no usable reply. `status` is the reply's status when the failure concerns
// a reply that had one (a body over the limit), otherwise 0.
struct Failure {
  boost::system::error_code error;
  std::uint16_t status = 0;
};

[[noreturn]] void throw_exception_from_error(const Failure& failure,
                                             const boost::source_location& location);

using Outcome = boost::system::result<Reply, Failure>;

struct Limits {
  std::chrono::seconds connect_timeout{8};  // TCP and TLS
  std::chrono::seconds total_timeout{35};   // connect, send, wait, read the whole body
  std::size_t max_body_bytes = 1024 * 1024;
  std::chrono::seconds idle_timeout{90};  // how long an idle connection is kept for reuse
  std::chrono::seconds keepalive_idle{15};
  std::chrono::seconds keepalive_interval{15};
};

// Thread contract: any task may send; requests in flight at once each use a connection of their
// own, and a connection goes back to the idle set after a complete keep-alive reply. Time-outs
// and idle ages are measured with `clock`, which must outlive the client.
class Client {
 public:
  // A client for `server_url`: trusts `trust.roots`, and the pinned certificate when
  // `server_url` equals `trust.pinned_server_url` exactly.
  [[nodiscard]] static boost::system::result<std::shared_ptr<Client>> create(
      std::string_view server_url, const TrustConfig& trust, const runtime::Clock& clock,
      const Limits& limits = {});

  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client();

  // Must run in a runtime task. Aborting the task drops the request and its connection.
  [[nodiscard]] boost::asio::awaitable<Outcome> send(Request request) const;

  struct Impl;

 private:
  explicit Client(std::shared_ptr<Impl> impl);

  std::shared_ptr<Impl> impl_;
};

}  // namespace qm::http
