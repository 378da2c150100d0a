#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/src/network/api_error.h"
#include "client/src/network/records.h"
#include "http/client.h"

namespace qm::client::network {

// What the worker holds while logged in. Dropped whole when it logs out or starts over.
struct ServerSession {
  std::string server_url;  // base of every request address
  std::string token;       // sent as "Bearer {}"
  User user;
  std::vector<Channel> channels;   // the list last loaded
  std::string current_channel_id;  // empty: no current channel
  std::shared_ptr<const http::Client> client;
  std::uint64_t revision = 0;  // the event revision last returned by the feed
};

// Sends a request and reads a successful reply as a T (JsonValue for any JSON value).
template <class T>
[[nodiscard]] boost::asio::awaitable<ApiResult<T>> send_request(const http::Client& client,
                                                                http::Request request) {
  auto outcome = co_await client.send(std::move(request));
  if (!outcome) {
    co_return ApiResult<T>(boost::system::in_place_error,
                           api_error_from_transport(outcome.error()));
  }
  co_return read_reply<T>(*outcome);
}

// A request of the session: `path` (with any query) below the server address, the session's
// Bearer token, and a compact JSON body when one is given.
[[nodiscard]] http::Request session_request(const ServerSession& session, http::Method method,
                                            std::string_view path,
                                            std::optional<std::string> json_body = std::nullopt);

// An id from a server reply made safe as one path segment: bytes other than ASCII letters,
// digits, "-" and "_" are percent-encoded, so an id can never add segments, a query or "..".
[[nodiscard]] std::string path_segment(std::string_view id);

// "/v1/channels/{id}" for the channel `channel_id`, the id through `path_segment`.
[[nodiscard]] std::string channel_path(std::string_view channel_id);
// The same for the session's current channel.
[[nodiscard]] std::string channel_path(const ServerSession& session);

}  // namespace qm::client::network
