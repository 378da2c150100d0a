/*
 * Checks a client's voice request against a fixed set of allowed Janus VideoRoom requests, then
 * rebuilds the Janus message from the checked VoiceMessage. parse_voice_message refuses unknown
 * fields, wrong types, an oversized SDP, or a jsep that does not fit the request, and returns the
 * refusal text for the client. janus_message takes the parsed kinds and takes the room, feed id
 * and display from VoiceIdentity instead of the client, so a client chooses only the request, the
 * audio flag, the feed lists and the SDP.
 */
#include "devserver/voice_message.h"

#include <initializer_list>
#include <utility>

namespace qm::devserver {
namespace {

using nlohmann::json;
using Refused = boost::system::result<VoiceMessage, std::string>;

// Feed ids are the room's JSON integers; Janus keeps them in 64 bits.
bool read_feed_list(const json& list, std::size_t min, std::vector<std::uint64_t>& out) {
  // The lower bound is 1 for "join", so an empty streams list fails. For "update" it is 0, because
  // parse_voice_message separately checks that at least one of the two lists holds a feed.
  if (!list.is_array() || list.size() < min || list.size() > kMaxVoiceFeeds) {
    return false;
  }
  for (const json& entry : list) {
    // An entry must be exactly {"feed": n}, so an entry with any extra member is refused.
    if (!entry.is_object() || entry.size() != 1) {
      return false;
    }
    const auto feed = entry.find("feed");
    // Zero is refused as a feed id. Negative or fractional numbers fail is_number_unsigned.
    if (feed == entry.end() || !feed->is_number_unsigned() || feed->get<std::uint64_t>() == 0) {
      return false;
    }
    out.push_back(feed->get<std::uint64_t>());
  }
  return true;
}

// Passes when every key of the object is in keys, and also for an empty object. It never requires
// a key, so callers check presence themselves.
bool has_only(const json& object, std::initializer_list<std::string_view> keys) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (std::string_view allowed : keys) {
      known = known || key == allowed;
    }
    if (!known) {
      return false;
    }
  }
  return true;
}

json feed_list(const std::vector<std::uint64_t>& feeds) {
  json list = json::array();
  for (std::uint64_t feed : feeds) list.push_back({{"feed", feed}});
  return list;
}

}  // namespace

boost::system::result<VoiceMessage, std::string> parse_voice_message(std::string_view body) {
  const json message = json::parse(body, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    return Refused(boost::system::in_place_error, "Сообщение должно быть объектом JSON");
  }
  // Unknown top-level members refuse the whole message before any field is read.
  if (!has_only(message, {"target", "body", "jsep"})) {
    return Refused(boost::system::in_place_error, "Лишнее поле в сообщении");
  }
  const auto target = message.find("target");
  const auto request_body = message.find("body");
  if (target == message.end() || !target->is_string() || request_body == message.end() ||
      !request_body->is_object()) {
    return Refused(boost::system::in_place_error, "Нужны поля «target» и «body»");
  }
  const auto request = request_body->find("request");
  if (request == request_body->end() || !request->is_string()) {
    return Refused(boost::system::in_place_error, "Нужно поле «request»");
  }

  // jsep_type stays empty when no jsep is sent. It is later compared with wanted_jsep, which also
  // stays empty for requests that take none.
  std::optional<std::string> jsep_type;
  std::string sdp;
  if (const auto jsep = message.find("jsep"); jsep != message.end()) {
    // No "trickle" or other members: every candidate is in the SDP.
    const auto type = jsep->is_object() ? jsep->find("type") : jsep->end();
    const auto text = jsep->is_object() ? jsep->find("sdp") : jsep->end();
    if (!jsep->is_object() || !has_only(*jsep, {"type", "sdp"}) || type == jsep->end() ||
        !type->is_string() || text == jsep->end() || !text->is_string()) {
      return Refused(boost::system::in_place_error, "Неверный jsep");
    }
    // The limit counts the bytes of the UTF-8 string, not characters.
    if (text->get_ref<const std::string&>().size() > kMaxVoiceSdpBytes) {
      return Refused(boost::system::in_place_error, "Слишком большой SDP");
    }
    jsep_type = type->get<std::string>();
    sdp = text->get<std::string>();
  }

  const std::string& name = request->get_ref<const std::string&>();
  const std::string& to = target->get_ref<const std::string&>();
  const json& fields = *request_body;
  VoiceMessage parsed;
  std::optional<std::string> wanted_jsep;
  bool fields_ok = false;
  // Each branch sets the kind, the jsep type the request needs, and whether the body holds only
  // that request's allowed fields with the right types.
  if (to == "publisher" && name == "joinandconfigure") {
    parsed.kind = VoiceMessage::Kind::publish;
    wanted_jsep = "offer";
    fields_ok = has_only(fields, {"request"});
  } else if (to == "publisher" && name == "configure") {
    parsed.kind = VoiceMessage::Kind::configure;
    const auto audio = fields.find("audio");
    fields_ok =
        has_only(fields, {"request", "audio"}) && audio != fields.end() && audio->is_boolean();
    // fields_ok is tested first, so get<bool> runs only once audio is known to be a boolean.
    parsed.audio = fields_ok && audio->get<bool>();
  } else if (to == "subscriber" && name == "join") {
    parsed.kind = VoiceMessage::Kind::subscribe;
    const auto streams = fields.find("streams");
    fields_ok = has_only(fields, {"request", "streams"}) && streams != fields.end() &&
                read_feed_list(*streams, 1, parsed.feeds);
  } else if (to == "subscriber" && name == "update") {
    parsed.kind = VoiceMessage::Kind::update;
    const auto subscribe = fields.find("subscribe");
    const auto unsubscribe = fields.find("unsubscribe");
    fields_ok =
        has_only(fields, {"request", "subscribe", "unsubscribe"}) &&
        (subscribe == fields.end() || read_feed_list(*subscribe, 0, parsed.feeds)) &&
        (unsubscribe == fields.end() || read_feed_list(*unsubscribe, 0, parsed.unsubscribe));
    // An update whose lists are both absent or empty would change nothing, so it gets its own
    // refusal instead of the generic field error.
    if (fields_ok && parsed.feeds.empty() && parsed.unsubscribe.empty()) {
      return Refused(boost::system::in_place_error, "Пустое обновление подписки");
    }
  } else if (to == "subscriber" && name == "start") {
    parsed.kind = VoiceMessage::Kind::start;
    wanted_jsep = "answer";
    fields_ok = has_only(fields, {"request"});
  } else {
    // Any other target and request pair is refused, including requests that Janus itself would
    // accept.
    return Refused(boost::system::in_place_error, "Этот запрос голосовому серверу не разрешён");
  }
  if (!fields_ok) {
    return Refused(boost::system::in_place_error, "Неверные поля запроса «" + name + "»");
  }
  // Two optionals compare equal when both are empty or both hold the same string. For example, an
  // "answer" on joinandconfigure fails against "offer", and any jsep on configure, join or update
  // fails against empty.
  if (jsep_type != wanted_jsep) {
    return Refused(boost::system::in_place_error, "Неверный jsep для запроса «" + name + "»");
  }
  parsed.sdp = std::move(sdp);
  return parsed;
}

JanusMessage janus_message(const VoiceMessage& message, const VoiceIdentity& identity) {
  switch (message.kind) {
    case VoiceMessage::Kind::publish:
      // The room, the publisher id, the display name and the user_id metadata come from identity.
      // Audio is always on and video always off.
      return {{{"request", "joinandconfigure"},
               {"room", identity.room_id},
               {"ptype", "publisher"},
               {"id", identity.feed_id},
               {"display", identity.account_id},
               {"metadata", {{"user_id", identity.account_id}}},
               {"audio", true},
               {"video", false}},
              json{{"type", "offer"}, {"sdp", message.sdp}}};
    case VoiceMessage::Kind::configure:
      return {{{"request", "configure"}, {"audio", message.audio}}};
    case VoiceMessage::Kind::subscribe: {
      json body{{"request", "join"},
                {"room", identity.room_id},
                {"ptype", "subscriber"},
                {"streams", feed_list(message.feeds)}};
      // private_id is known only after the publisher's "joined" event. Before that, the subscriber
      // join goes out without it.
      if (identity.private_id) {
        body["private_id"] = *identity.private_id;
      }
      return {std::move(body)};
    }
    case VoiceMessage::Kind::update: {
      // Janus answers an empty list with an error, so only lists with feeds go.
      json body{{"request", "update"}};
      if (!message.feeds.empty()) body["subscribe"] = feed_list(message.feeds);
      if (!message.unsubscribe.empty()) body["unsubscribe"] = feed_list(message.unsubscribe);
      return {std::move(body)};
    }
    case VoiceMessage::Kind::start:
      return {{{"request", "start"}}, json{{"type", "answer"}, {"sdp", message.sdp}}};
  }
  // Reached only if kind holds a value outside the enumerators handled above. It yields an empty
  // body with no jsep.
  return {json::object()};
}

}  // namespace qm::devserver
