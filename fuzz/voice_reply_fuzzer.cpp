// The replies of the voice endpoints on any bytes: the status and body reading, the media-server
// failure check with its reasons, the event list, the server text as the status line shows it,
// and the join request's outcome with its ticket. Each is held against a reference written here
// from the reading rules. Input: one byte choosing the status, then the body.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "property.h"
#include "readers/json_value.h"
#include "reference_json.h"
#include "voice/individual/voice_join.h"
#include "voice/signaling/voice_request.h"
#include "voice/voice_error.h"

namespace {

using qm::fuzz::ReferenceValue;
using qm::readers::JsonValue;
using qm::voice::VoiceError;
using qm::voice::VoiceResult;
using Object = ReferenceValue::Object;

// The first input byte modulo 12 picks one: 2xx edges (200, 299), just outside (199, 302), the
// access-denied statuses, 426 and 500.
constexpr std::array<std::uint16_t, 12> kStatuses = {200, 201, 204, 299, 199, 302,
                                                     401, 403, 404, 410, 426, 500};
// Counted in characters, not bytes.
constexpr std::size_t kShownCharacters = 256;
// A server error whose text holds this becomes the old-version error in the join's outcome.
constexpr std::string_view kUpgradeRequired = "UPGRADE_REQUIRED";

const std::string* text_at(const ReferenceValue* value) {
  return value ? std::get_if<std::string>(&value->value) : nullptr;
}

// Null-tolerant, so a chain of member calls stops at the first missing level.
const ReferenceValue* member(const ReferenceValue* value, std::string_view key) {
  return value ? value->find(key) : nullptr;
}

// Any numeric alternative counts, so an "error_code" of 0 or -1 still marks a failure.
bool is_number(const ReferenceValue* value) {
  return value && (std::holds_alternative<std::int64_t>(value->value) ||
                   std::holds_alternative<std::uint64_t>(value->value) ||
                   std::holds_alternative<ReferenceValue::Float>(value->value));
}

// Negative integers and floats give nullopt: 5 as int64 or uint64 gives 5, 5.0 gives nothing.
std::optional<std::uint64_t> non_negative(const ReferenceValue* value) {
  if (!value) return std::nullopt;
  if (const auto* number = std::get_if<std::uint64_t>(&value->value)) return *number;
  if (const auto* number = std::get_if<std::int64_t>(&value->value); number && *number >= 0) {
    return static_cast<std::uint64_t>(*number);
  }
  return std::nullopt;
}

// The media server's failure in a reply, and its reason: arrays element by element at any depth,
// objects by their "janus" kind, a destroyed room or a plugin error code.
std::optional<std::string> reference_failure(const ReferenceValue& reply) {
  // The first failing element found depth first answers: [{"janus":"ack"},[{"janus":"hangup"}]]
  // yields the hangup's reason.
  if (const auto* array = std::get_if<ReferenceValue::Array>(&reply.value)) {
    for (const auto& element : *array) {
      if (auto failure = reference_failure(element)) return failure;
    }
    return std::nullopt;
  }
  // Texts, numbers and other scalars never fail.
  if (!std::holds_alternative<Object>(reply.value)) return std::nullopt;
  const auto* kind = text_at(reply.find("janus"));
  const auto* data = member(reply.find("plugindata"), "data");
  const auto* room = text_at(member(data, "audiobridge"));
  // Any one of three signs is a failure: a failing "janus" kind, an audiobridge of "destroyed" in
  // the plugin data, or any numeric error_code there.
  const bool failed = (kind && (*kind == "error" || *kind == "hangup" || *kind == "timeout" ||
                                *kind == "detached")) ||
                      (room && *room == "destroyed") || is_number(member(data, "error_code"));
  if (!failed) return std::nullopt;
  // Reasons are tried in order: the plugin data's error, the top-level error's reason, then a
  // top-level reason; a candidate that is not text is skipped. With none, a fixed closing message
  // is returned.
  for (const auto* reason :
       {text_at(member(data, "error")), text_at(member(reply.find("error"), "reason")),
        text_at(reply.find("reason"))}) {
    if (reason) return *reason;
  }
  return std::string("Голосовое соединение закрыто сервером");
}

// What post_voice_request ends with for this status and body.
VoiceResult<void> reference_request(std::uint16_t status, std::string_view body,
                                    const std::optional<ReferenceValue>& value) {
  // A non-empty body that is not JSON is refused before the status is looked at, so a 403 with
  // such text is a server error, not access denied.
  if (!body.empty() && !value) return VoiceError::server("Неверный ответ голосового сервера");
  // These four statuses mean access denied whatever the body says.
  if (status == 401 || status == 403 || status == 404 || status == 410) {
    return VoiceError::access_denied();
  }
  // Other statuses outside 2xx put the body's "error" text after the status: 500 with
  // {"error":"x"} gives "HTTP 500: x"; without one, a fixed connection-error text follows.
  if (status < 200 || status > 299) {
    const auto* error = value ? text_at(value->find("error")) : nullptr;
    return VoiceError::server("HTTP " + std::to_string(status) + ": " +
                              (error ? *error : "ошибка подключения"));
  }
  // Only a 2xx reply is searched for a media-server failure.
  if (value) {
    if (auto failure = reference_failure(*value)) return VoiceError::server(*failure);
  }
  return {};
}

// One UTF-8 character's length as the status line counts it: a byte that starts no valid
// sequence is a character of its own.
std::size_t character_length(std::string_view text, std::size_t at) {
  // Past the end reads as 0, which no continuation range accepts, so a sequence cut off by the end
  // counts as one byte.
  const auto byte = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  const auto continues = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    return byte(i) >= low && byte(i) <= high;
  };
  const unsigned first = byte(at);
  // C0, C1 and F5 to FF never start a sequence; E0 and F0 raise the second byte's floor against
  // overlong forms, ED keeps surrogates out, F4 stops at U+10FFFF. E0 80 80 gives 1, E0 A0 80
  // gives 3.
  if (first >= 0xC2 && first <= 0xDF && continues(at + 1)) return 2;
  if (first >= 0xE0 && first <= 0xEF) {
    const unsigned low = first == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = first == 0xED ? 0x9F : 0xBF;
    if (continues(at + 1, low, high) && continues(at + 2)) return 3;
  }
  if (first >= 0xF0 && first <= 0xF4) {
    const unsigned low = first == 0xF0 ? 0x90 : 0x80;
    const unsigned high = first == 0xF4 ? 0x8F : 0xBF;
    if (continues(at + 1, low, high) && continues(at + 2) && continues(at + 3)) return 4;
  }
  return 1;
}

bool is_control(std::string_view character) {
  const auto first = static_cast<unsigned char>(character[0]);
  // A lone byte from 0x80 up is a character of length 1 that is kept as it is.
  if (character.size() == 1) return first < 0x20 || first == 0x7F;
  // U+0080 to U+009F: C2 80 to C2 9F.
  return character.size() == 2 && first == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;
}

// The server's text as the status line shows it.
std::string reference_shown(std::string_view text) {
  // The ellipsis is added only when text remains after 256 characters, so a text of exactly 256
  // comes back unmarked.
  std::string shown;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++characters) {
    if (characters == kShownCharacters) return shown + "…";
    const auto character = text.substr(at, character_length(text, at));
    // A control becomes one space, so the character count stays the same.
    shown += is_control(character) ? std::string(" ") : std::string(character);
    at += character.size();
  }
  return shown;
}

// Reduces a result to text that compares both the error's kind, as a number, and its message.
std::string form(const VoiceResult<void>& result) {
  if (result) return "ok";
  const auto& error = result.error();
  return std::to_string(static_cast<int>(error.kind())) + ":" + error.text();
}

// The ticket the join reads: an object with the five members once each, or an array of the five
// values; a text and four non-negative integers.
std::optional<qm::voice::Ticket> reference_ticket(const ReferenceValue& reply) {
  // The keys in the order the array form gives its values.
  constexpr std::array<std::string_view, 5> kKeys = {"ticket", "room_id", "publisher_handle",
                                                     "subscriber_handle", "feed_id"};
  std::array<const ReferenceValue*, 5> values{};
  if (const auto* array = std::get_if<ReferenceValue::Array>(&reply.value)) {
    // The array form is positional: exactly five elements, in key order.
    if (array->size() != values.size()) return std::nullopt;
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = &(*array)[i];
  } else if (const auto* object = std::get_if<Object>(&reply.value)) {
    // Members outside the five are ignored; a repeated one refuses the whole reply. A missing one
    // stays null and fails the checks below.
    for (std::size_t m = 0; m < object->keys.size(); ++m) {
      for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (object->keys[m] != kKeys[i]) continue;
        if (values[i]) return std::nullopt;
        values[i] = &object->values[m];
      }
    }
  } else {
    return std::nullopt;
  }
  const auto* text = text_at(values[0]);
  const auto room = non_negative(values[1]);
  const auto publisher = non_negative(values[2]);
  const auto subscriber = non_negative(values[3]);
  const auto feed = non_negative(values[4]);
  // A negative room id or a ticket given as a number refuses.
  if (!text || !room || !publisher || !subscriber || !feed) return std::nullopt;
  return qm::voice::Ticket{*text, *room, *publisher, *subscriber, *feed};
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

VoiceResult<qm::voice::Ticket> reference_join(const VoiceResult<void>& request,
                                              const std::optional<ReferenceValue>& value) {
  // A failed request passes its error through, except a server error holding kUpgradeRequired,
  // such as a 426 reply whose error text names it.
  if (!request) {
    const auto& error = request.error();
    if (error.kind() == VoiceError::Kind::server &&
        error.text().find(kUpgradeRequired) != std::string::npos) {
      return VoiceError::old_version_participants();
    }
    return error;
  }
  const auto ticket = value ? reference_ticket(*value) : reference_ticket(ReferenceValue{Object{}});
  if (!ticket) {
    return VoiceError::server(
        "Сервер не поддерживает индивидуальный голос. Обновите сервер и приложение.");
  }
  // 64 hex characters of either case and four non-zero ids; a zero id is caught here, not as a
  // missing member.
  bool valid = ticket->ticket.size() == 64 && ticket->room_id != 0 &&
               ticket->publisher_handle != 0 && ticket->subscriber_handle != 0 &&
               ticket->feed_id != 0;
  for (char c : ticket->ticket) valid = valid && is_hex(c);
  if (!valid) return VoiceError::server("Неверный голосовой билет");
  return *ticket;
}

// The events must point into the reply itself: one per array element in order, or the reply alone
// when it is not an array.
void check_event_list(const JsonValue& value) {
  const auto events = qm::voice::as_event_list(value);
  if (const auto* array = value.get<JsonValue::Array>()) {
    QM_FUZZ_CHECK(events.size() == array->size());
    for (std::size_t i = 0; i < events.size(); ++i) QM_FUZZ_CHECK(events[i] == &(*array)[i]);
  } else {
    QM_FUZZ_CHECK(events.size() == 1 && events[0] == &value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a byte there is no status to choose.
  if (size == 0) return 0;
  const std::uint16_t status = kStatuses[data[0] % kStatuses.size()];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  // An empty body reads as an empty object, on the code's side and the reference's.
  const auto reference = body.empty() ? std::optional<ReferenceValue>(ReferenceValue{Object{}})
                                      : qm::fuzz::read_reference_json(body);

  const auto read = qm::voice::read_voice_reply(status, body);
  VoiceResult<JsonValue> request = read;
  if (read) {
    // A reply that reads must equal the reference's reading, value for value.
    QM_FUZZ_CHECK(reference && qm::fuzz::same_value(*reference, *read));
    check_event_list(*read);
    // A failure found in a read reply replaces the request's result, so the join sees that error.
    if (auto checked = qm::voice::check_voice_reply(*read); !checked) {
      request = std::move(checked).error();
    }
  }
  const auto expected = reference_request(status, body, reference);
  // Only success or the error is compared; the JSON is dropped.
  const VoiceResult<void> outcome =
      request ? VoiceResult<void>{} : VoiceResult<void>(request.error());
  QM_FUZZ_CHECK(form(outcome) == form(expected));

  // The status line bounds and cleans what the error keeps whole.
  if (!outcome && outcome.error().kind() == VoiceError::Kind::server) {
    // The whole status line, prefix included, must match.
    QM_FUZZ_CHECK(qm::voice::describe_voice_error(outcome.error()) ==
                  "Голосовой сервер: " + reference_shown(outcome.error().text()));
  }

  const auto joined = qm::voice::read_join_reply(std::move(request));
  // The reference join starts from the reference request, not from the code's own outcome.
  const auto wanted = reference_join(expected, reference);
  QM_FUZZ_CHECK(joined.has_value() == wanted.has_value());
  if (joined) {
    QM_FUZZ_CHECK(joined->ticket == wanted->ticket && joined->room_id == wanted->room_id &&
                  joined->publisher_handle == wanted->publisher_handle &&
                  joined->subscriber_handle == wanted->subscriber_handle &&
                  joined->feed_id == wanted->feed_id);
  } else {
    QM_FUZZ_CHECK(joined.error() == wanted.error());
  }
  return 0;
}
