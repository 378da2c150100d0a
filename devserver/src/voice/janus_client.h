#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "http/client.h"
#include "janus_reply.h"
#include "runtime/clock.h"

// Janus's HTTP API, as the voice relay uses it: sessions, plugin handles, messages and each
// session's long-poll. Runs on the server's io_context and never blocks it.
//
// Thread contract: lives on the server's io_context thread.
namespace qm::devserver::voice {

class JanusClient {
 public:
  // `url` is the API's base, e.g. "http://127.0.0.1:8088/janus". `clock` must outlive the client.
  [[nodiscard]] static std::optional<JanusClient> create(std::string url,
                                                         const runtime::Clock& clock);

  // POSTs `request` to the base URL followed by `path` ("", "/{session}", "/{session}/{handle}")
  // with a fresh transaction unless it has one. Any JSON object Janus answers with is given
  // unchanged, its error replies too. `timeout` shortens the client's limit.
  [[nodiscard]] boost::asio::awaitable<JanusResult> post(
      std::string path, nlohmann::json request,
      std::optional<std::chrono::seconds> timeout = std::nullopt) const;

  // One long-poll of the session: an array of up to 10 events, or a keepalive after Janus's 30 s.
  [[nodiscard]] boost::asio::awaitable<JanusResult> poll(std::uint64_t session) const;

  [[nodiscard]] boost::asio::awaitable<boost::system::result<std::uint64_t, JanusFailure>>
  create_session() const;
  [[nodiscard]] boost::asio::awaitable<boost::system::result<std::uint64_t, JanusFailure>>
  attach_videoroom(std::uint64_t session) const;
  // Best effort: Janus ends the session's handles, and the other participants hear of it.
  [[nodiscard]] boost::asio::awaitable<void> destroy(std::uint64_t session) const;

  [[nodiscard]] static std::string new_transaction();

 private:
  JanusClient(std::shared_ptr<const http::Client> http, std::string url)
      : http_(std::move(http)), url_(std::move(url)) {}

  [[nodiscard]] boost::asio::awaitable<JanusResult> send(http::Request request) const;

  std::shared_ptr<const http::Client> http_;
  std::string url_;
};

}  // namespace qm::devserver::voice
