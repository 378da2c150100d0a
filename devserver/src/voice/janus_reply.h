#pragma once

#include <boost/system/result.hpp>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// Reading what Janus answers. It comes from another process: a member that is missing or of the
// wrong type counts as absent, and nothing here throws.
namespace qm::devserver::voice {

enum class JanusFailure {
  unreachable,   // no connection, a time-out, or a reply that is not Janus's JSON
  session_gone,  // Janus no longer knows the session or the handle
  refused,       // another error, or not the answer asked for
};

using JanusResult = boost::system::result<nlohmann::json, JanusFailure>;

// One HTTP reply of Janus's API: a JSON object, or the array of events a long-poll gives, sent
// with 200. Anything else is `unreachable`.
[[nodiscard]] JanusResult read_janus_reply(unsigned status, std::string_view body);

// The string member `key` of an object; "" otherwise.
[[nodiscard]] std::string string_member(const nlohmann::json& object, const char* key);

// The non-negative integer member `key` of an object.
[[nodiscard]] std::optional<std::uint64_t> unsigned_member(const nlohmann::json& object,
                                                           const char* key);

// "plugindata"."data" of an event when it is an object; nullptr otherwise.
[[nodiscard]] const nlohmann::json* plugin_data(const nlohmann::json& event);

// What kind of message a reply or an event is: its "janus" string, "" without one.
[[nodiscard]] std::string janus_kind(const nlohmann::json& reply);

// Whether a Janus reply says that the session or handle it names no longer exists.
[[nodiscard]] bool is_session_gone(const nlohmann::json& reply);

// The id in "data"."id" of a "success" reply: a new session's or plugin handle's.
[[nodiscard]] boost::system::result<std::uint64_t, JanusFailure> created_id(
    const JanusResult& reply);

}  // namespace qm::devserver::voice
