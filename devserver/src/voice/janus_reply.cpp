/*
 * Turns a Janus HTTP reply into either a JSON value or a JanusFailure, and provides lookups that
 * treat a missing or wrongly typed member as absent instead of throwing. read_janus_reply is the
 * entry point. created_id combines its result with is_session_gone and the member readers to
 * extract the id of a newly created session or handle.
 */
#include "janus_reply.h"

namespace qm::devserver::voice {
namespace {

using nlohmann::json;

constexpr std::uint64_t kNoSuchSession = 458;
constexpr std::uint64_t kNoSuchHandle = 459;

// Returns nullptr for a non-object or a missing key, so callers can chain lookups with pointer
// checks instead of exceptions.
const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

JanusResult read_janus_reply(unsigned status, std::string_view body) {
  // Passing false as the third argument makes parse return a discarded value on bad input instead
  // of throwing.
  json value = json::parse(body, nullptr, false);
  if (status != 200 || value.is_discarded() || !(value.is_object() || value.is_array())) {
    return JanusResult(boost::system::in_place_error, JanusFailure::unreachable);
  }
  return JanusResult(boost::system::in_place_value, std::move(value));
}

std::string string_member(const json& object, const char* key) {
  const json* value = member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<std::uint64_t> unsigned_member(const json& object, const char* key) {
  const json* value = member(object, key);
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  return value->get<std::uint64_t>();
}

const json* plugin_data(const json& event) {
  const json* plugin = member(event, "plugindata");
  const json* data = plugin != nullptr ? member(*plugin, "data") : nullptr;
  return data != nullptr && data->is_object() ? data : nullptr;
}

std::string janus_kind(const json& reply) { return string_member(reply, "janus"); }

bool is_session_gone(const json& reply) {
  if (janus_kind(reply) != "error") return false;
  const json* error = member(reply, "error");
  const auto code = error != nullptr ? unsigned_member(*error, "code") : std::nullopt;
  // Comparing an empty optional with a number gives false, so an error without a numeric code is
  // not counted as gone.
  return code == kNoSuchSession || code == kNoSuchHandle;
}

boost::system::result<std::uint64_t, JanusFailure> created_id(const JanusResult& reply) {
  if (!reply) return reply.error();
  // This is checked before the "success" test so that a vanished session is told apart from an
  // ordinary refusal.
  if (is_session_gone(*reply)) return JanusFailure::session_gone;
  const json* data = member(*reply, "data");
  const auto id = data != nullptr ? unsigned_member(*data, "id") : std::nullopt;
  if (janus_kind(*reply) != "success" || !id) return JanusFailure::refused;
  return *id;
}

}  // namespace qm::devserver::voice
