#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/testing/test_certificate.h"

namespace qm::http::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::string authorization;
  std::string content_type;
  std::string body;
  std::string user_agent{};
  bool accept_encoding = false;  // the request named encodings it accepts
};

struct TestReply {
  unsigned status = 200;
  std::string body{};
  std::vector<std::pair<std::string, std::string>> headers{};
  bool chunked = false;
  std::vector<unsigned> interim{};  // interim (1xx) replies sent before this one
  bool close_delimited = false;     // no length: the body ends when the connection closes
  bool stall_body = false;          // send the header and half the body, then hold
  bool break_off = false;           // send the header and half the body, then drop the
                                    // connection with no TLS close_notify
  bool never_answer = false;        // hold the request until the server stops
  bool close = false;               // answer with "Connection: close"
  bool hang_up = false;             // promise keep-alive, then close the connection anyway
};

// An HTTP(S) server on a free loopback port, answering every request with the handler, on its
// own thread. Connections are kept alive until the client or `close` ends them.
class TestServer {
 public:
  using Handler = std::function<TestReply(const ReceivedRequest&)>;

  explicit TestServer(Handler handler, std::optional<TestCertificate> tls = std::nullopt);
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer();

  [[nodiscard]] std::uint16_t port() const;
  // "http://127.0.0.1:{port}", or https with TLS.
  [[nodiscard]] std::string origin() const;
  [[nodiscard]] std::size_t connections_accepted() const;
  [[nodiscard]] std::vector<ReceivedRequest> requests() const;
  // Blocks until `count` requests have arrived (whether answered or not).
  void wait_for_requests(std::size_t count) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::http::testing
