/*
 * Sends one voice request over HTTP and turns the reply into JSON or a VoiceError.
 * post_voice_request_as_is compacts the optional JSON body and sends it with the token. It maps an
 * oversized body to a Server error and other transport failures to Network, then hands the status
 * and body to read_voice_reply. post_voice_request also runs check_voice_reply, which walks arrays
 * recursively and fails on the first object that reports a failure. as_event_list gives a uniform
 * list of pointers into the reply.
 */
#include "voice/signaling/voice_request.h"

#include <string_view>
#include <utility>

#include "http/errc.h"

namespace qm::voice {
namespace {

const readers::JsonValue* member(const readers::JsonValue* value, std::string_view key) {
  return value ? value->find(key) : nullptr;
}

const std::string* string_at(const readers::JsonValue* value) {
  return value ? value->get<std::string>() : nullptr;
}

// Any of the three numeric forms counts, but a string such as "485" does not, so a string
// error_code never fails a reply.
bool is_number(const readers::JsonValue* value) {
  return value &&
         (value->get<std::int64_t>() || value->get<std::uint64_t>() || value->get<double>());
}

bool is_failed_event(const readers::JsonValue& event) {
  if (const auto* kind = string_at(event.find("janus"))) {
    if (*kind == "error" || *kind == "hangup" || *kind == "timeout" || *kind == "detached") {
      return true;
    }
  }
  const auto* data = member(event.find("plugindata"), "data");
  if (const auto* room = string_at(member(data, "audiobridge")); room && *room == "destroyed") {
    return true;
  }
  return is_number(member(data, "error_code"));
}

// Takes the first string among data.error in plugindata, error.reason and the top-level reason. A
// member of another type is skipped, and with none of them the generic closed-by-server text is
// used.
std::string failure_reason(const readers::JsonValue& event) {
  const auto* data = member(event.find("plugindata"), "data");
  for (const auto* reason :
       {string_at(member(data, "error")), string_at(member(event.find("error"), "reason")),
        string_at(event.find("reason"))}) {
    if (reason) return *reason;
  }
  return "Голосовое соединение закрыто сервером";
}

std::string status_message(const readers::JsonValue& reply) {
  if (const auto* error = string_at(reply.find("error"))) return *error;
  return "ошибка подключения";
}

}  // namespace

boost::asio::awaitable<VoiceResult<readers::JsonValue>> post_voice_request_as_is(
    VoiceRequest request) {
  std::optional<std::string> body;
  if (request.body) body = readers::compact_json(*request.body);
  http::Request http_request{request.method, std::move(request.url), std::move(request.token),
                             std::move(body)};
  auto outcome = co_await request.client->send(std::move(http_request));
  if (!outcome) {
    if (outcome.error().error == http::errc::body_too_large) {
      co_return VoiceError::server("Слишком большой ответ голосового сервера");
    }
    co_return VoiceError::network(outcome.error());
  }
  co_return read_voice_reply(outcome->status, outcome->body);
}

VoiceResult<readers::JsonValue> read_voice_reply(std::uint16_t status, std::string_view body) {
  // The body is read as JSON before the status counts: an error page that is not JSON is a
  // broken reply whatever its status says.
  auto value =
      body.empty() ? readers::JsonValue(readers::JsonValue::Object{}) : readers::parse_json(body);
  if (!value) return VoiceError::server("Неверный ответ голосового сервера");
  // These four statuses become AccessDenied whatever the JSON holds, so a JSON error text in them
  // is dropped.
  if (status == 401 || status == 403 || status == 404 || status == 410) {
    return VoiceError::access_denied();
  }
  // Any other status outside 2xx, a 3xx redirect included, is a Server error. For example, 500
  // with {"error":12} gives "HTTP 500: " plus the generic text, because the error is not a string.
  if (status < 200 || status > 299) {
    return VoiceError::server("HTTP " + std::to_string(status) + ": " + status_message(*value));
  }
  return std::move(*value);
}

boost::asio::awaitable<VoiceResult<readers::JsonValue>> post_voice_request(VoiceRequest request) {
  auto reply = co_await post_voice_request_as_is(std::move(request));
  if (!reply) co_return reply;
  if (auto checked = check_voice_reply(*reply); !checked) co_return std::move(checked).error();
  co_return reply;
}

VoiceResult<void> check_voice_reply(const readers::JsonValue& reply) {
  if (const auto* array = reply.get<readers::JsonValue::Array>()) {
    // An element that is an array is checked as a reply of its own; the reader's depth limit
    // bounds the recursion.
    for (const auto& element : *array) {
      if (auto checked = check_voice_reply(element); !checked) return checked;
    }
    return {};
  }
  if (reply.get<readers::JsonValue::Object>() && is_failed_event(reply)) {
    return VoiceError::server(failure_reason(reply));
  }
  return {};
}

// The pointers point into reply, which must outlive the vector. An empty array gives an empty
// list, and any non-array gives a list of one.
std::vector<const readers::JsonValue*> as_event_list(const readers::JsonValue& reply) {
  std::vector<const readers::JsonValue*> events;
  if (const auto* array = reply.get<readers::JsonValue::Array>()) {
    events.reserve(array->size());
    for (const auto& event : *array) events.push_back(&event);
  } else {
    events.push_back(&reply);
  }
  return events;
}

}  // namespace qm::voice
