#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "http/client.h"
#include "readers/json_value.h"
#include "voice/voice_error.h"

namespace qm::voice {

// The signalling context of one joined room; copies share the HTTP client.
struct RoomSignaling {
  std::string base_url;  // the server address without trailing "/"
  std::string token;     // the session's token: a credential
  std::string ticket;    // 64 hexadecimal digits; names the room in every room URL, so the
                         // URL is a credential too
  std::shared_ptr<const http::Client> http_client;
  std::uint64_t publisher_handle = 0;
  std::uint64_t subscriber_handle = 0;
  std::uint64_t feed_id = 0;

  // base_url + "/v2/voice/" + ticket + `endpoint` ("/message", "/events", "/close").
  [[nodiscard]] std::string room_url(std::string_view endpoint) const;
};

// POSTs {"target", "body", "jsep" when given} to the room's message endpoint.
[[nodiscard]] boost::asio::awaitable<VoiceResult<readers::JsonValue>> send_voice_message(
    const RoomSignaling& room, std::string_view target, nlohmann::json body,
    std::optional<nlohmann::json> jsep = std::nullopt);

// As send_voice_message, with the reply as it stands (post_voice_request_as_is).
[[nodiscard]] boost::asio::awaitable<VoiceResult<readers::JsonValue>> send_voice_message_as_is(
    const RoomSignaling& room, std::string_view target, nlohmann::json body);

// One GET of the room's events long-poll: one event or an array of events.
[[nodiscard]] boost::asio::awaitable<VoiceResult<readers::JsonValue>> poll_voice_events(
    const RoomSignaling& room);

}  // namespace qm::voice
