/*
 * Turns a RoomSignaling into the room's HTTP requests and sends them through the voice request
 * layer. Messages are POSTed to /message as {"target", "body"}, with "jsep" added only when one is
 * given. send_voice_message checks the reply for media-server failures, while the as-is variant
 * returns a 2xx reply unchecked. Events are one GET to /events. Every request carries the room's
 * token and shares its HTTP client.
 */
#include "voice/signaling/room_signaling.h"

#include <utility>

#include "voice/signaling/voice_request.h"

namespace qm::voice {

std::string RoomSignaling::room_url(std::string_view endpoint) const {
  return base_url + "/v2/voice/" + ticket + std::string(endpoint);
}

namespace {

VoiceRequest message_request(const RoomSignaling& room, std::string_view target,
                             nlohmann::json body, std::optional<nlohmann::json> jsep) {
  nlohmann::json message{{"target", target}, {"body", std::move(body)}};
  // The jsep key is present only when a value is given; otherwise the body holds just target and
  // body.
  if (jsep) message["jsep"] = std::move(*jsep);
  return VoiceRequest{room.http_client, http::Method::post, room.room_url("/message"), room.token,
                      std::move(message)};
}

}  // namespace

boost::asio::awaitable<VoiceResult<readers::JsonValue>> send_voice_message(
    const RoomSignaling& room, std::string_view target, nlohmann::json body,
    std::optional<nlohmann::json> jsep) {
  // A named request: g++ 12 destroys a braced temporary inside a co_await expression twice.
  auto request = message_request(room, target, std::move(body), std::move(jsep));
  co_return co_await post_voice_request(std::move(request));
}

boost::asio::awaitable<VoiceResult<readers::JsonValue>> send_voice_message_as_is(
    const RoomSignaling& room, std::string_view target, nlohmann::json body) {
  // As-is messages never carry a jsep.
  auto request = message_request(room, target, std::move(body), std::nullopt);
  co_return co_await post_voice_request_as_is(std::move(request));
}

boost::asio::awaitable<VoiceResult<readers::JsonValue>> poll_voice_events(
    const RoomSignaling& room) {
  // A GET with no body, since the body member keeps its empty default.
  VoiceRequest request{room.http_client, http::Method::get, room.room_url("/events"), room.token};
  co_return co_await post_voice_request(std::move(request));
}

}  // namespace qm::voice
