// The strict JSON reader and every reader of the application server's replies on any bytes,
// held against a reference reader written here from the reading rules: one JSON value with only
// white space around it, containers at most 127 deep, named keys at most once and all present
// (but `individual`), exact types, no null, unknown keys skipped.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/src/network/api_error.h"
#include "client/src/network/records.h"
#include "property.h"
#include "readers/json_value.h"
#include "reference_json.h"

namespace {

using namespace qm::client::network;
using qm::fuzz::ReferenceValue;
using qm::readers::JsonValue;

// Records are compared through one text form, built alike from the reference reading and from
// the project's records: every text is prefixed by its length, so no two values share a form.
std::string form(std::string_view text) {
  // The length prefix lets a text hold separators without ambiguity: "a;b" becomes "3:a;b", so the
  // three bytes after the colon are taken whole and the ";" inside cannot end a field.
  return std::to_string(text.size()) + ":" + std::string(text);
}
// Flags need no prefix, since text forms start with a digit and number forms with a letter tag.
std::string form(bool flag) { return flag ? "true" : "false"; }
// The "i" and "u" tags keep signedness apart: a signed 5 is "i5" and an unsigned 5 is "u5", so a
// field read with the wrong signedness gives a different form.
std::string form(std::int64_t number) { return "i" + std::to_string(number); }
std::string form(std::uint64_t number) { return "u" + std::to_string(number); }

// `header_text` is text limited to printable ASCII. `record` and `list` take their shape from
// `Field::schema`.
enum class Kind { text, header_text, flag, i64, u64, record, list };

struct Schema;

// A field is one named key of a record. `required` is false only for `individual`, and `schema` is
// set only for the `record` and `list` kinds.
struct Field {
  std::string_view key;
  Kind kind;
  const Schema* schema = nullptr;  // of a nested record or of the list's elements
  bool required = true;
};

struct Schema {
  std::vector<Field> fields;
};

// Fields are listed in the order the matching `project_form` writes them, because
// `reference_record` emits them in schema order and the two forms are compared as strings.
const Schema kChannel{{{"id", Kind::text}, {"name", Kind::text}, {"owner_id", Kind::text}}};
const Schema kMessage{{{"user_id", Kind::text},
                       {"nickname", Kind::text},
                       {"body", Kind::text},
                       {"created_at", Kind::i64}}};
const Schema kMember{{{"id", Kind::text}, {"nickname", Kind::text}, {"is_owner", Kind::flag}}};
const Schema kVoiceMember{{{"id", Kind::text},
                           {"nickname", Kind::text},
                           {"muted", Kind::flag},
                           {"individual", Kind::flag, nullptr, false}}};
const Schema kUser{{{"id", Kind::text}, {"is_admin", Kind::flag}}};
// The token goes into a header line of every later request: printable ASCII only.
const Schema kSession{{{"token", Kind::header_text}, {"user", Kind::record, &kUser}}};
const Schema kChallenge{
    {{"challenge_id", Kind::text}, {"nonce", Kind::text}, {"origin", Kind::text}}};
const Schema kRevision{{{"revision", Kind::u64}}};
const Schema kInvite{{{"id", Kind::text}}};
// Each list schema is one key holding an array whose elements follow the element schema.
const Schema kChannels{{{"channels", Kind::list, &kChannel}}};
const Schema kMessages{{{"messages", Kind::list, &kMessage}}};
const Schema kMembers{{{"members", Kind::list, &kMember}}};
const Schema kVoiceMembers{{{"members", Kind::list, &kVoiceMember}}};
const Schema kInvites{{{"invites", Kind::list, &kInvite}}};

// Declared ahead because records and their fields call each other for nested records and lists.
std::optional<std::string> reference_record(const ReferenceValue& value, const Schema& schema);

// Gives the form of a value only when its type matches the field's kind exactly. No case accepts a
// null or any other type, so such a value yields nullopt and refuses the record.
std::optional<std::string> reference_field(const ReferenceValue& value, const Field& field) {
  const auto& v = value.value;
  switch (field.kind) {
    case Kind::text:
      if (const auto* text = std::get_if<std::string>(&v)) return form(*text);
      return std::nullopt;
    case Kind::header_text:
      if (const auto* text = std::get_if<std::string>(&v)) {
        for (char c : *text) {
          // Both a signed and an unsigned `char` reject bytes outside 0x20..0x7E. For example,
          // "a\tb" is refused because the tab is 0x09.
          if (c < 0x20 || c > 0x7E) return std::nullopt;
        }
        return form(*text);
      }
      return std::nullopt;
    case Kind::flag:
      if (const auto* flag = std::get_if<bool>(&v)) return form(*flag);
      return std::nullopt;
    case Kind::i64:
      if (const auto* number = std::get_if<std::int64_t>(&v)) return form(*number);
      // A number held as unsigned is still a valid i64 when it fits. 9223372036854775807 becomes
      // "i9223372036854775807", and one more is refused.
      if (const auto* number = std::get_if<std::uint64_t>(&v)) {
        if (*number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return std::nullopt;
        }
        return form(static_cast<std::int64_t>(*number));
      }
      return std::nullopt;
    case Kind::u64:
      // Only an unsigned holding is accepted, so a number held as signed is refused here.
      if (const auto* number = std::get_if<std::uint64_t>(&v)) return form(*number);
      return std::nullopt;
    case Kind::record:
      return reference_record(value, *field.schema);
    // One bad element refuses the whole list. An empty array gives "[]".
    case Kind::list: {
      const auto* array = std::get_if<ReferenceValue::Array>(&v);
      if (!array) return std::nullopt;
      std::string out = "[";
      for (const auto& element : *array) {
        auto record = reference_record(element, *field.schema);
        if (!record) return std::nullopt;
        out += *record;
      }
      return out + "]";
    }
  }
  // Reached only for a kind outside the enumerators. It gives the function a return on every path.
  return std::nullopt;
}

// Keys that match no field fall through the inner loop, so unknown members are skipped whatever
// their type.
std::optional<std::string> reference_record(const ReferenceValue& value, const Schema& schema) {
  const auto* object = std::get_if<ReferenceValue::Object>(&value.value);
  if (!object) return std::nullopt;
  std::vector<std::optional<std::string>> values(schema.fields.size());
  for (std::size_t m = 0; m < object->keys.size(); ++m) {
    for (std::size_t i = 0; i < schema.fields.size(); ++i) {
      if (schema.fields[i].key != object->keys[m]) continue;
      // Because a failed value returns at once, a set slot can only mean an earlier successful
      // occurrence of the same key.
      if (values[i]) return std::nullopt;  // a named key twice
      values[i] = reference_field(object->values[m], schema.fields[i]);
      // A named key with the wrong type refuses the whole record, even when the other fields are
      // fine.
      if (!values[i]) return std::nullopt;
    }
  }
  std::string out = "{";
  for (std::size_t i = 0; i < schema.fields.size(); ++i) {
    if (!values[i]) {
      if (schema.fields[i].required) return std::nullopt;
      // A missing optional field reads as false, just like an explicit `false`.
      values[i] = form(false);  // only `individual` may be missing
    }
    // For example, kInvite with {"id":"ab","x":null} gives "{id=2:ab;}", which is the same form
    // `project_form` builds from an Invite whose id is "ab".
    out += std::string(schema.fields[i].key) + "=" + *values[i] + ";";
  }
  return out + "}";
}

// These rebuild the reference form from the project's parsed structs, so each must keep the
// schema's key order and its "=" and ";" separators.
std::string project_form(const Channel& c) {
  return "{id=" + form(c.id) + ";name=" + form(c.name) + ";owner_id=" + form(c.owner_id) + ";}";
}
std::string project_form(const Message& m) {
  return "{user_id=" + form(m.user_id) + ";nickname=" + form(m.nickname) + ";body=" + form(m.body) +
         ";created_at=" + form(m.created_at) + ";}";
}
std::string project_form(const Member& m) {
  return "{id=" + form(m.id) + ";nickname=" + form(m.nickname) + ";is_owner=" + form(m.is_owner) +
         ";}";
}
std::string project_form(const VoiceMember& m) {
  return "{id=" + form(m.id) + ";nickname=" + form(m.nickname) + ";muted=" + form(m.muted) +
         ";individual=" + form(m.individual) + ";}";
}
std::string project_form(const User& u) {
  return "{id=" + form(u.id) + ";is_admin=" + form(u.is_admin) + ";}";
}
std::string project_form(const Session& s) {
  return "{token=" + form(s.token) + ";user=" + project_form(s.user) + ";}";
}
std::string project_form(const Challenge& c) {
  return "{challenge_id=" + form(c.challenge_id) + ";nonce=" + form(c.nonce) +
         ";origin=" + form(c.origin) + ";}";
}
std::string project_form(const Revision& r) { return "{revision=" + form(r.revision) + ";}"; }
std::string project_form(const Invite& i) { return "{id=" + form(i.id) + ";}"; }
// Wraps the element forms as one key holding an array, as `reference_record` does for a list
// field.
template <class Record>
std::string list_form(std::string_view key, const std::vector<Record>& records) {
  std::string out = "{" + std::string(key) + "=[";
  for (const auto& record : records) out += project_form(record);
  return out + "];}";
}
std::string project_form(const Channels& c) { return list_form("channels", c.channels); }
std::string project_form(const Messages& m) { return list_form("messages", m.messages); }
std::string project_form(const Members& m) { return list_form("members", m.members); }
std::string project_form(const VoiceMembers& m) { return list_form("members", m.members); }
std::string project_form(const Invites& i) { return list_form("invites", i.invites); }

// The reader must accept exactly the inputs the reference accepts, and on success it must carry
// the same field values.
template <class Record>
void check_record(const ReferenceValue& reference, const JsonValue& value, const Schema& schema,
                  ReadResult<Record> (*reader)(const JsonValue&)) {
  const auto expected = reference_record(reference, schema);
  const auto read = reader(value);
  QM_FUZZ_CHECK(read.has_value() == expected.has_value());
  if (read) QM_FUZZ_CHECK(project_form(*read) == *expected);
}

// A reply outside 200..299 shows the server's "error" text when there is one, else the status.
void check_error_reply(std::string_view body, const std::optional<ReferenceValue>& reference) {
  // The status is fixed at 404, so the fallback text names that status.
  const auto error = api_error_from_reply(qm::http::Reply{404, std::string(body)});
  QM_FUZZ_CHECK(error.status == 404);
  // When the body is not readable JSON, there is no reference, and the message must be the
  // fallback.
  const ReferenceValue* text = reference ? reference->find("error") : nullptr;
  // An "error" member that is not a string, such as a number, also leads to the fallback.
  if (text && std::holds_alternative<std::string>(text->value)) {
    QM_FUZZ_CHECK(error.message == std::get<std::string>(text->value));
  } else {
    QM_FUZZ_CHECK(error.message == "Ошибка сервера (404 Not Found)");
  }
}

// A string "url" wins. Otherwise a string "id" counts only when a "name" member of any type is
// present. Anything else must read as an empty CommandReply.
void check_command_reply(const ReferenceValue& reference, const JsonValue& value) {
  const auto reply = read_command_reply(value);
  const ReferenceValue* url = reference.find("url");
  const ReferenceValue* id = reference.find("id");
  CommandReply expected;
  if (url && std::holds_alternative<std::string>(url->value)) {
    expected.invite_url = std::get<std::string>(url->value);
  } else if (id && std::holds_alternative<std::string>(id->value) && reference.find("name")) {
    expected.channel_id = std::get<std::string>(id->value);
  }
  QM_FUZZ_CHECK(reply == expected);
}

}  // namespace

// The whole body is one reply. The error-reply check runs on every input, readable or not, before
// any record check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto reference = qm::fuzz::read_reference_json(body);
  const auto parsed = qm::readers::parse_json(body);
  QM_FUZZ_CHECK(parsed.has_value() == reference.has_value());
  check_error_reply(body, reference);
  if (!parsed) {
    // An unreadable 200 reply is a failure of its own, whatever record was expected.
    const auto read = read_reply<Channels>(qm::http::Reply{200, std::string(body)});
    // A record type other than Channels would need to give the same text, since parsing fails
    // before any record is read.
    QM_FUZZ_CHECK(!read && read.error().message == kUnreadableReplyText);
    return 0;
  }
  // Beyond agreeing on acceptance, both readers must produce the same value.
  QM_FUZZ_CHECK(qm::fuzz::same_value(*reference, *parsed));

  // Every reader is tried on every input, so most calls check that a refusal agrees with the
  // reference's refusal.
  check_record(*reference, *parsed, kChannel, &read_channel);
  check_record(*reference, *parsed, kMessage, &read_message);
  check_record(*reference, *parsed, kMember, &read_member);
  check_record(*reference, *parsed, kVoiceMember, &read_voice_member);
  check_record(*reference, *parsed, kUser, &read_user);
  check_record(*reference, *parsed, kSession, &read_session);
  check_record(*reference, *parsed, kChallenge, &read_challenge);
  check_record(*reference, *parsed, kRevision, &read_revision);
  check_record(*reference, *parsed, kInvite, &read_invite);
  check_record(*reference, *parsed, kChannels, &read_channels);
  check_record(*reference, *parsed, kMessages, &read_messages);
  check_record(*reference, *parsed, kMembers, &read_members);
  check_record(*reference, *parsed, kVoiceMembers, &read_voice_members);
  check_record(*reference, *parsed, kInvites, &read_invites);
  check_command_reply(*reference, *parsed);
  return 0;
}
