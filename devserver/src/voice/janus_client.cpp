/*
 * Talks to Janus's JSON API over an HTTP client. create builds the client and normalizes the base
 * URL. post and poll build requests on that URL, and send turns every reply into a JanusResult.
 * create_session, attach_videoroom and destroy are each one post: the first two pass their reply
 * to created_id, and destroy drops its result. The session id from create_session is what
 * attach_videoroom, poll and destroy address.
 */
#include "janus_client.h"

#include <utility>

#include "devserver/auth.h"
#include "http/trust_anchors.h"

namespace qm::devserver::voice {
namespace {

using nlohmann::json;

// Janus holds a long-poll for 30 s, so a request may take that long; ten events with their SDPs
// stay far below the body limit.
http::Limits janus_limits() {
  // A 40 s total leaves headroom over Janus's 30 s long-poll hold, so a poll finishes before the
  // client gives up. The 3 s connect timeout fails fast when Janus is down.
  return http::Limits{
      .connect_timeout = std::chrono::seconds(3),
      .total_timeout = std::chrono::seconds(40),
      .max_body_bytes = 8 * 1024 * 1024,
  };
}
}  // namespace

std::optional<JanusClient> JanusClient::create(std::string url, const runtime::Clock& clock) {
  auto http = http::Client::create(url, http::TrustConfig{.roots = http::public_roots()}, clock,
                                   janus_limits());
  if (!http) {
    return std::nullopt;
  }
  while (!url.empty() && url.back() == '/') url.pop_back();
  return JanusClient(std::move(*http), std::move(url));
}

std::string JanusClient::new_transaction() { return random_hex(12); }

boost::asio::awaitable<JanusResult> JanusClient::send(http::Request request) const {
  auto reply = co_await http_->send(std::move(request));
  if (!reply) {
    // Only a missing reply maps to unreachable. HTTP statuses and Janus error objects are judged
    // by read_janus_reply.
    co_return JanusResult(boost::system::in_place_error, JanusFailure::unreachable);
  }
  co_return read_janus_reply(reply->status, reply->body);
}

boost::asio::awaitable<JanusResult> JanusClient::post(
    std::string path, json request, std::optional<std::chrono::seconds> timeout) const {
  // A caller-set transaction is kept, so the caller can match it against later events.
  if (!request.contains("transaction")) {
    request["transaction"] = new_transaction();
  }
  http::Request http_request{
      .method = http::Method::post, .url = url_ + path, .json_body = request.dump()};
  if (timeout) {
    // Overrides the client's 40 s total for this request only.
    http_request.timeout = *timeout;
  }
  auto reply = co_await send(std::move(http_request));
  co_return reply;
}

boost::asio::awaitable<JanusResult> JanusClient::poll(std::uint64_t session) const {
  http::Request request{.method = http::Method::get,
                        .url = url_ + "/" + std::to_string(session) + "?maxev=10"};
  auto reply = co_await send(std::move(request));
  co_return reply;
}

boost::asio::awaitable<boost::system::result<std::uint64_t, JanusFailure>>
JanusClient::create_session() const {
  json request{{"janus", "create"}};
  const auto reply = co_await post("", std::move(request));
  // created_id turns the reply into the new session id or a failure.
  co_return created_id(reply);
}

boost::asio::awaitable<boost::system::result<std::uint64_t, JanusFailure>>
JanusClient::attach_videoroom(std::uint64_t session) const {
  json request{{"janus", "attach"}, {"plugin", "janus.plugin.videoroom"}};
  std::string path = "/" + std::to_string(session);
  const auto reply = co_await post(std::move(path), std::move(request));
  co_return created_id(reply);
}

boost::asio::awaitable<void> JanusClient::destroy(std::uint64_t session) const {
  // Nobody waits for this: a Janus that is gone has dropped the session anyway.
  json request{{"janus", "destroy"}};
  std::string path = "/" + std::to_string(session);
  // The 3 s cap bounds how long a Janus that is gone can hold this coroutine. The outcome is
  // discarded.
  [[maybe_unused]] const auto ignored =
      co_await post(std::move(path), std::move(request), std::chrono::seconds(3));
}

}  // namespace qm::devserver::voice
