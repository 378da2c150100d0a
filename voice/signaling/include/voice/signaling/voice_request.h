#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/client.h"
#include "readers/json_value.h"
#include "voice/voice_error.h"

namespace qm::voice {

// The largest voice reply read; one byte more fails the request.
inline constexpr std::size_t kMaxVoiceReplyBytes = 524288;

struct VoiceRequest {
  std::shared_ptr<const http::Client> client;  // the attempt's voice client
  http::Method method = http::Method::get;
  std::string url;
  std::string token;  // sent as Bearer credentials, never logged nor shown
  std::optional<nlohmann::json> body{};
};

// Sends the request and reads its reply as JSON (an empty body counts as {}), before the status
// is looked at. 401, 403, 404 and 410 give AccessDenied, other statuses outside 2xx a Server
// error with the reply's "error" text, and a 2xx reply must pass check_voice_reply. Has no time
// limit of its own: the client's apply. Must run in a runtime task.
[[nodiscard]] boost::asio::awaitable<VoiceResult<readers::JsonValue>> post_voice_request(
    VoiceRequest request);

// As post_voice_request, but a 2xx reply is given as it stands, media-server failures included:
// for a caller that recovers from some of them before it checks the rest.
[[nodiscard]] boost::asio::awaitable<VoiceResult<readers::JsonValue>> post_voice_request_as_is(
    VoiceRequest request);

// The reply of a voice request as post_voice_request_as_is takes it, from its status and its
// body (at most kMaxVoiceReplyBytes, which the client enforces).
[[nodiscard]] VoiceResult<readers::JsonValue> read_voice_reply(std::uint16_t status,
                                                               std::string_view body);

// Fails with Server when the reply, or any element of an array reply (at any depth), is a failure
// of the media server: a failing "janus" kind, a destroyed room, or a plugin error code.
[[nodiscard]] VoiceResult<void> check_voice_reply(const readers::JsonValue& reply);

// The events a reply holds, pointing into it: an array's elements, or the reply itself.
[[nodiscard]] std::vector<const readers::JsonValue*> as_event_list(const readers::JsonValue& reply);

}  // namespace qm::voice
