// The reference server's reading of a client's voice message, and what it makes of it for the
// media server, on any body. Held against a reference written here from the allowed messages: a
// target, a body with its request and only that request's fields, a jsep of exactly a type and
// an SDP of at most 65536 bytes where the request needs one, 1 to 15 non-zero feeds. What goes to
// the media server carries the server's own room, feed and account, never the client's.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "devserver/voice_message.h"
#include "property.h"
#include "reference_json.h"

namespace {

using nlohmann::json;
using qm::devserver::VoiceMessage;
using qm::fuzz::ReferenceValue;
using Object = ReferenceValue::Object;

// Null in, null out; a value of any other kind than an object also gives null, so callers test one
// pointer for both a missing value and a wrong type.
const Object* object_at(const ReferenceValue* value) {
  return value ? std::get_if<Object>(&value->value) : nullptr;
}

// Like object_at, for text: null when the value is missing or not a string.
const std::string* text_at(const ReferenceValue* value) {
  return value ? std::get_if<std::string>(&value->value) : nullptr;
}

// Whether every key of the object is one of `keys` (repeats allowed: the last one counts).
bool has_only(const Object& object, std::initializer_list<std::string_view> keys) {
  // Each stored key, repeats included, is checked against the allowed list; an empty object
  // passes, so a caller that needs a key must test for it itself, as feeds_of does with
  // keys.empty().
  for (const auto& key : object.keys) {
    bool known = false;
    for (const auto allowed : keys) known = known || key == allowed;
    if (!known) return false;
  }
  return true;
}

// Reads a feed list into ids; `min` is 1 for a join and 0 for an update, and kMaxVoiceFeeds caps
// both. One bad entry refuses the whole list: [{"feed":5},{"feed":0}] gives nullopt because of the
// zero.
std::optional<std::vector<std::uint64_t>> feeds_of(const ReferenceValue* list, std::size_t min) {
  // A missing or non-array value fails even with `min` 0, so the update branch calls this only for
  // keys that are present.
  const auto* array = list ? std::get_if<ReferenceValue::Array>(&list->value) : nullptr;
  if (!array || array->size() < min || array->size() > qm::devserver::kMaxVoiceFeeds) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> feeds;
  for (const auto& entry : *array) {
    const auto* object = object_at(&entry);
    // One distinct key: "feed", given once or more.
    if (!object || object->keys.empty() || !has_only(*object, {"feed"})) return std::nullopt;
    // find cannot give null here: the object is non-empty and all its keys are "feed". A feed held
    // in any alternative but uint64 is refused.
    const auto* feed = std::get_if<std::uint64_t>(&entry.find("feed")->value);
    if (!feed || *feed == 0) return std::nullopt;
    feeds.push_back(*feed);
  }
  return feeds;
}

// Gives the message the parser must produce, or nullopt when it must refuse. Checks run outside
// in: top-level keys, the kinds of target, body and request, the jsep, the request's own fields,
// and last the jsep type.
std::optional<VoiceMessage> reference_message(const ReferenceValue& message) {
  const auto* top = object_at(&message);
  if (!top || !has_only(*top, {"target", "body", "jsep"})) return std::nullopt;
  const auto* target = text_at(message.find("target"));
  const auto* body = object_at(message.find("body"));
  const auto* request =
      text_at(message.find("body") ? message.find("body")->find("request") : nullptr);
  if (!target || !body || !request) return std::nullopt;
  // The same value as `body`, kept as a ReferenceValue so its fields can be looked up with find.
  const ReferenceValue& fields = *message.find("body");

  VoiceMessage parsed;
  std::optional<std::string> jsep_type;
  // Here a jsep is still optional; whether it must be present, and with which type, is set per
  // request in wanted_jsep and compared at the end. An SDP of exactly kMaxVoiceSdpBytes bytes is
  // accepted.
  if (const auto* jsep = message.find("jsep")) {
    const auto* jsep_object = object_at(jsep);
    const auto* type = text_at(jsep->find("type"));
    const auto* sdp = text_at(jsep->find("sdp"));
    if (!jsep_object || !has_only(*jsep_object, {"type", "sdp"}) || !type || !sdp ||
        sdp->size() > qm::devserver::kMaxVoiceSdpBytes) {
      return std::nullopt;
    }
    jsep_type = *type;
    parsed.sdp = *sdp;
  }
  // Stays empty for configure, join and update, so any jsep on those requests makes the final
  // comparison refuse the message.
  std::optional<std::string> wanted_jsep;
  if (*target == "publisher" && *request == "joinandconfigure") {
    parsed.kind = VoiceMessage::Kind::publish;
    wanted_jsep = "offer";
    // The body carries only the request: room, feed and account come from the server's identity.
    if (!has_only(*body, {"request"})) return std::nullopt;
  } else if (*target == "publisher" && *request == "configure") {
    parsed.kind = VoiceMessage::Kind::configure;
    const auto* audio = fields.find("audio");
    // "audio" must be present and a JSON boolean; 1 or "true" is refused.
    if (!has_only(*body, {"request", "audio"}) || !audio ||
        !std::holds_alternative<bool>(audio->value)) {
      return std::nullopt;
    }
    parsed.audio = std::get<bool>(audio->value);
  } else if (*target == "subscriber" && *request == "join") {
    parsed.kind = VoiceMessage::Kind::subscribe;
    auto feeds = feeds_of(fields.find("streams"), 1);
    if (!has_only(*body, {"request", "streams"}) || !feeds) return std::nullopt;
    parsed.feeds = *feeds;
  } else if (*target == "subscriber" && *request == "update") {
    parsed.kind = VoiceMessage::Kind::update;
    // Both lists are optional here, but at least one must end up non-empty.
    if (!has_only(*body, {"request", "subscribe", "unsubscribe"})) return std::nullopt;
    // Each present list is written through its pointer, so one loop serves both keys.
    for (auto [key, out] :
         {std::pair{"subscribe", &parsed.feeds}, std::pair{"unsubscribe", &parsed.unsubscribe}}) {
      if (const auto* list = fields.find(key)) {
        auto feeds = feeds_of(list, 0);
        if (!feeds) return std::nullopt;
        *out = *feeds;
      }
    }
    // {"request":"update","subscribe":[]} is refused: the empty list reads fine, but the message
    // would change nothing.
    if (parsed.feeds.empty() && parsed.unsubscribe.empty()) return std::nullopt;
  } else if (*target == "subscriber" && *request == "start") {
    parsed.kind = VoiceMessage::Kind::start;
    wanted_jsep = "answer";
    if (!has_only(*body, {"request"})) return std::nullopt;
  } else {
    // Any other pair is refused, including a known request on the other target such as publisher
    // with "start".
    return std::nullopt;
  }
  // Both empty passes and "offer" against "offer" passes; a publish without a jsep, or with an
  // "answer", is refused.
  if (jsep_type != wanted_jsep) return std::nullopt;
  return parsed;
}

// The media server's [{"feed": id}, ...] form, in the feeds' order.
json feed_list(const std::vector<std::uint64_t>& feeds) {
  json list = json::array();
  for (const auto feed : feeds) list.push_back({{"feed", feed}});
  return list;
}

// The media server's request carries what the server knows, the client's feeds and SDP, and
// nothing else.
void check_janus_message(const VoiceMessage& message) {
  // Distinct values, so the expected body shows which of room, feed, account and private id each
  // field must carry.
  const qm::devserver::VoiceIdentity identity{
      .room_id = 11, .feed_id = 22, .account_id = "qm_account", .private_id = 33};
  const auto janus = qm::devserver::janus_message(message, identity);
  json expected;
  std::optional<json> expected_jsep;
  // Only publish and start expect a jsep; for the other kinds expected_jsep stays empty and
  // janus.jsep must be empty too. An update names only its non-empty lists.
  switch (message.kind) {
    case VoiceMessage::Kind::publish:
      expected = {{"request", "joinandconfigure"},
                  {"room", 11},
                  {"ptype", "publisher"},
                  {"id", 22},
                  {"display", "qm_account"},
                  {"metadata", {{"user_id", "qm_account"}}},
                  {"audio", true},
                  {"video", false}};
      expected_jsep = json{{"type", "offer"}, {"sdp", message.sdp}};
      break;
    case VoiceMessage::Kind::configure:
      expected = {{"request", "configure"}, {"audio", message.audio}};
      break;
    case VoiceMessage::Kind::subscribe:
      expected = {{"request", "join"},
                  {"room", 11},
                  {"ptype", "subscriber"},
                  {"streams", feed_list(message.feeds)},
                  {"private_id", 33}};
      break;
    case VoiceMessage::Kind::update:
      expected = {{"request", "update"}};
      if (!message.feeds.empty()) expected["subscribe"] = feed_list(message.feeds);
      if (!message.unsubscribe.empty()) expected["unsubscribe"] = feed_list(message.unsubscribe);
      break;
    case VoiceMessage::Kind::start:
      expected = {{"request", "start"}};
      expected_jsep = json{{"type", "answer"}, {"sdp", message.sdp}};
      break;
  }
  QM_FUZZ_CHECK(janus.body == expected);
  QM_FUZZ_CHECK(janus.jsep == expected_jsep);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto parsed = qm::devserver::parse_voice_message(body);
  // Messages nest only a few levels; any deeper text is refused whatever the depth limit.
  const auto reference = qm::fuzz::read_reference_json(body);
  // Text the reference reader refuses counts as a message the parser must refuse.
  const auto expected = reference ? reference_message(*reference) : std::nullopt;
  QM_FUZZ_CHECK(parsed.has_value() == expected.has_value());
  if (!parsed) {
    // A refusal must carry a reason.
    QM_FUZZ_CHECK(!parsed.error().empty());
    return 0;
  }
  // The check above has shown that `expected` holds a value whenever `parsed` does.
  QM_FUZZ_CHECK(parsed->kind == expected->kind && parsed->audio == expected->audio &&
                parsed->feeds == expected->feeds && parsed->unsubscribe == expected->unsubscribe &&
                parsed->sdp == expected->sdp);
  QM_FUZZ_CHECK(parsed->sdp.size() <= qm::devserver::kMaxVoiceSdpBytes);
  check_janus_message(*parsed);
  return 0;
}
