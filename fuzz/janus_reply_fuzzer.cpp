// The reference server's reading of Janus's replies and events on any bytes: a reply is taken only
// as a JSON object or array sent with 200; its kind, a session that is gone and a created id are
// read as a reference written here from Janus's vocabulary reads them, without ever throwing;
// and the events it relays reach the client as JSON arrays it can read, in order, within the
// reply limits. Input: a byte choosing the status, then the body.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "property.h"
#include "voice/event_queue.h"
#include "voice/janus_reply.h"

namespace {

using nlohmann::json;
namespace voice = qm::devserver::voice;

const json* member(const json* value, const char* key) {
  if (!value || !value->is_object() || !value->contains(key)) return nullptr;
  return &value->at(key);
}

std::string reference_kind(const json& reply) {
  const json* kind = member(&reply, "janus");
  return kind && kind->is_string() ? kind->get<std::string>() : std::string();
}

bool reference_gone(const json& reply) {
  const json* code = member(member(&reply, "error"), "code");
  return reference_kind(reply) == "error" && code && code->is_number_unsigned() &&
         (code->get<std::uint64_t>() == 458 || code->get<std::uint64_t>() == 459);
}

void check_reader(const json& value) {
  QM_FUZZ_CHECK(voice::janus_kind(value) == reference_kind(value));
  QM_FUZZ_CHECK(voice::is_session_gone(value) == reference_gone(value));
  const json* data = member(member(&value, "plugindata"), "data");
  QM_FUZZ_CHECK(voice::plugin_data(value) == (data && data->is_object() ? data : nullptr));
  const json* sender = member(&value, "sender");
  QM_FUZZ_CHECK(voice::unsigned_member(value, "sender") ==
                (sender && sender->is_number_unsigned()
                     ? std::optional<std::uint64_t>(sender->get<std::uint64_t>())
                     : std::nullopt));
  const json* transaction = member(&value, "transaction");
  QM_FUZZ_CHECK(voice::string_member(value, "transaction") ==
                (transaction && transaction->is_string() ? transaction->get<std::string>() : ""));
}

// What the relay queues for its client is read back as the same events, in order, and every
// reply stays within the limits the client reads.
void check_relay(const std::vector<json>& events) {
  voice::EventQueue queue;
  std::vector<json> queued;
  for (const auto& event : events) {
    if (queue.push(event.dump())) queued.push_back(event);
  }
  std::vector<json> relayed;
  while (!queue.empty()) {
    const std::string reply = queue.take_reply();
    QM_FUZZ_CHECK(reply.size() <= voice::EventQueue::kMaxReplyBytes);
    const json value = json::parse(reply, nullptr, false);
    QM_FUZZ_CHECK(value.is_array() && !value.empty() &&
                  value.size() <= voice::EventQueue::kMaxReplyEvents);
    for (const auto& event : value) relayed.push_back(event);
  }
  QM_FUZZ_CHECK(queue.take_reply() == "[]");
  QM_FUZZ_CHECK(relayed == queued);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned status = data[0] % 8 == 0 ? 500 : 200;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto reply = voice::read_janus_reply(status, body);
  const json parsed = json::parse(body, nullptr, false);
  const bool readable =
      status == 200 && !parsed.is_discarded() && (parsed.is_object() || parsed.is_array());
  QM_FUZZ_CHECK(reply.has_value() == readable);
  if (!reply) {
    QM_FUZZ_CHECK(reply.error() == voice::JanusFailure::unreachable);
    QM_FUZZ_CHECK(voice::created_id(reply).error() == voice::JanusFailure::unreachable);
    return 0;
  }
  QM_FUZZ_CHECK(*reply == parsed);

  // A new session's or handle's id: only from a "success" with an unsigned "data"."id".
  const auto id = voice::created_id(reply);
  const json* wanted = member(member(&*reply, "data"), "id");
  if (reference_gone(*reply)) {
    QM_FUZZ_CHECK(!id && id.error() == voice::JanusFailure::session_gone);
  } else if (reference_kind(*reply) == "success" && wanted && wanted->is_number_unsigned()) {
    QM_FUZZ_CHECK(id && *id == wanted->get<std::uint64_t>());
  } else {
    QM_FUZZ_CHECK(!id && id.error() == voice::JanusFailure::refused);
  }

  check_reader(*reply);
  std::vector<json> events;
  if (reply->is_array()) {
    for (const auto& event : *reply) {
      check_reader(event);
      events.push_back(event);
    }
  } else {
    events.push_back(*reply);
  }
  check_relay(events);
  return 0;
}
