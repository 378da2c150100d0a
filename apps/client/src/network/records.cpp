/*
 * Turns parsed JSON values into the application server's record structs. Each public reader starts
 * from an empty record and passes read_object a list of Fields. Each Field's reader holds a
 * reference into that record and fills it as its key is met. finish then returns either the filled
 * record or the first error. Nested records and lists go back through read_value and the per-type
 * readers. An inner failure rises as the inner message with each outer key and record appended.
 * The read_value specializations map each type to its reader, so read_record can ask for any of
 * them by type.
 */
#include "client/src/network/records.h"

#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>

namespace qm::client::network {
namespace {

using boost::system::in_place_error;

// Relies on the order of JsonValue's storage alternatives. If that variant gains or reorders
// alternatives, these names go wrong, and every index from 7 up is named a map.
std::string_view kind_of(const readers::JsonValue& value) {
  switch (value.storage().index()) {
    case 0:
      return "null";
    case 1:
      return "a boolean";
    // Two integer alternatives, matching the signed and unsigned ones read_i64 accepts.
    case 2:
    case 3:
      return "an integer";
    case 4:
      return "a floating point number";
    case 5:
      return "a string";
    case 6:
      return "a sequence";
    default:
      return "a map";
  }
}

// Only builds the message. For example, a number where a string was wanted gives "invalid type: an
// integer, expected a string".
ReadError wrong_type(const readers::JsonValue& found, std::string_view expected) {
  return "invalid type: " + std::string(kind_of(found)) + ", expected " + std::string(expected);
}

using FieldReader = std::function<std::optional<ReadError>(const readers::JsonValue&)>;

// name is the JSON key. read writes the value into the record its lambda captured. required false
// lets the key be absent, and the field then keeps its default.
struct Field {
  std::string_view name;
  FieldReader read;
  bool required = true;
};

// Reads the named keys of one object into the record the field readers write to.
std::optional<ReadError> read_object(const readers::JsonValue& value, std::string_view record,
                                     std::initializer_list<Field> fields) {
  // A non-object is reported with the record name as the expected kind, e.g. "invalid type: a
  // sequence, expected struct Channel".
  const auto* object = value.get<readers::JsonValue::Object>();
  if (!object) return wrong_type(value, record);
  // seen runs parallel to fields by position. The linear name search is cheap because each record
  // names at most four keys.
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, field_value] : *object) {
    std::size_t index = 0;
    for (const Field& field : fields) {
      if (field.name == key) break;
      ++index;
    }
    if (index == fields.size()) continue;  // a key this record does not name
    // Repeated keys can only be caught if the parsed Object keeps them as separate entries. The
    // first occurrence has already been written into the record by then.
    if (seen[index]) return "duplicate field `" + key + "` in " + std::string(record);
    seen[index] = true;
    // The reader's message gains the key and record. A bad channel name gives "invalid type: null,
    // expected a string for `name` in struct Channel". Earlier fields may already be written, but
    // finish discards the record on any error.
    if (auto error = (fields.begin() + index)->read(field_value)) {
      return *error + " for `" + key + "` in " + std::string(record);
    }
  }
  // Checked only after every key was read, so a type error in a present key wins over a missing
  // one. Only the first missing field in declared order is reported.
  std::size_t index = 0;
  for (const Field& field : fields) {
    if (field.required && !seen[index]) {
      return "missing field `" + std::string(field.name) + "` in " + std::string(record);
    }
    ++index;
  }
  return std::nullopt;
}

// The lambda keeps a reference to out. The record must therefore outlive the Field list, which
// holds because each reader calls read_object while its own local record is alive.
FieldReader text(std::string& out) {
  return [&out](const readers::JsonValue& value) -> std::optional<ReadError> {
    const auto* text = value.get<std::string>();
    if (!text) return wrong_type(value, "a string");
    out = *text;
    return std::nullopt;
  };
}

// The session token goes into a header of every later request: a control character (CR and LF
// above all) or a byte outside ASCII there would let the server add headers of its choosing.
FieldReader header_text(std::string& out) {
  // Only bytes 0x20 through 0x7E pass, so tab and DEL are rejected too, while an empty token is
  // accepted. Nothing is written to out on rejection.
  return [&out](const readers::JsonValue& value) -> std::optional<ReadError> {
    const auto* text = value.get<std::string>();
    if (!text) return wrong_type(value, "a string");
    for (char c : *text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x7F) {
        return ReadError("invalid value: a control character or non-ASCII byte");
      }
    }
    out = *text;
    return std::nullopt;
  };
}

FieldReader flag(bool& out) {
  return [&out](const readers::JsonValue& value) -> std::optional<ReadError> {
    const auto* flag = value.get<bool>();
    if (!flag) return wrong_type(value, "a boolean");
    out = *flag;
    return std::nullopt;
  };
}

// Goes through read_value<Record>, so Record needs a specialization below. The inner reader's
// message already names its own key, and read_object then appends the outer one.
template <class Record>
FieldReader nested(Record& out) {
  return [&out](const readers::JsonValue& value) -> std::optional<ReadError> {
    auto record = read_value<Record>(value);
    if (!record) return record.error();
    out = std::move(*record);
    return std::nullopt;
  };
}

// out is cleared first so it holds only this array's elements. Reading stops at the first bad
// element; the elements already pushed are discarded with the record by finish. Element errors
// carry no index.
template <class Record>
FieldReader list(std::vector<Record>& out, ReadResult<Record> (*read)(const readers::JsonValue&)) {
  return [&out, read](const readers::JsonValue& value) -> std::optional<ReadError> {
    const auto* array = value.get<readers::JsonValue::Array>();
    if (!array) return wrong_type(value, "a sequence");
    out.clear();
    out.reserve(array->size());
    for (const readers::JsonValue& element : *array) {
      auto record = read(element);
      if (!record) return record.error();
      out.push_back(std::move(*record));
    }
    return std::nullopt;
  };
}

// Any error wins and the partly filled record is dropped.
template <class Record>
ReadResult<Record> finish(Record record, std::optional<ReadError> error) {
  if (error) return ReadResult<Record>(in_place_error, std::move(*error));
  return record;
}

}  // namespace

// Accepts either integer alternative. An unsigned value up to 9223372036854775807 converts.
// 9223372036854775808 fails as out of range. 1.0 fails as "invalid type: a floating point number,
// expected i64".
ReadResult<std::int64_t> read_i64(const readers::JsonValue& value) {
  if (const auto* negative = value.get<std::int64_t>()) return *negative;
  if (const auto* positive = value.get<std::uint64_t>()) {
    if (*positive <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(*positive);
    }
    return ReadResult<std::int64_t>(in_place_error, "invalid value: integer out of range for i64");
  }
  return ReadResult<std::int64_t>(in_place_error, wrong_type(value, "i64"));
}

ReadResult<Channel> read_channel(const readers::JsonValue& value) {
  Channel channel;
  auto error = read_object(value, "struct Channel",
                           {{"id", text(channel.id)},
                            {"name", text(channel.name)},
                            {"owner_id", text(channel.owner_id)}});
  return finish(std::move(channel), std::move(error));
}

ReadResult<Message> read_message(const readers::JsonValue& value) {
  Message message;
  // Goes through read_i64, so an unsigned time above the signed range is rejected rather than
  // wrapped.
  FieldReader created_at = [&message](const readers::JsonValue& field) -> std::optional<ReadError> {
    auto seconds = read_i64(field);
    if (!seconds) return seconds.error();
    message.created_at = *seconds;
    return std::nullopt;
  };
  auto error = read_object(value, "struct Message",
                           {{"user_id", text(message.user_id)},
                            {"nickname", text(message.nickname)},
                            {"body", text(message.body)},
                            {"created_at", std::move(created_at)}});
  return finish(std::move(message), std::move(error));
}

ReadResult<Member> read_member(const readers::JsonValue& value) {
  Member member;
  auto error = read_object(value, "struct Member",
                           {{"id", text(member.id)},
                            {"nickname", text(member.nickname)},
                            {"is_owner", flag(member.is_owner)}});
  return finish(std::move(member), std::move(error));
}

ReadResult<VoiceMember> read_voice_member(const readers::JsonValue& value) {
  VoiceMember member;
  auto error = read_object(value, "struct VoiceMember",
                           {{"id", text(member.id)},
                            {"nickname", text(member.nickname)},
                            {"muted", flag(member.muted)},
                            {"individual", flag(member.individual), false}});
  return finish(std::move(member), std::move(error));
}

ReadResult<User> read_user(const readers::JsonValue& value) {
  User user;
  auto error =
      read_object(value, "struct User", {{"id", text(user.id)}, {"is_admin", flag(user.is_admin)}});
  return finish(std::move(user), std::move(error));
}

ReadResult<Session> read_session(const readers::JsonValue& value) {
  Session session;
  auto error = read_object(value, "struct Session",
                           {{"token", header_text(session.token)}, {"user", nested(session.user)}});
  return finish(std::move(session), std::move(error));
}

ReadResult<Challenge> read_challenge(const readers::JsonValue& value) {
  Challenge challenge;
  auto error = read_object(value, "struct Challenge",
                           {{"challenge_id", text(challenge.challenge_id)},
                            {"nonce", text(challenge.nonce)},
                            {"origin", text(challenge.origin)}});
  return finish(std::move(challenge), std::move(error));
}

ReadResult<Revision> read_revision(const readers::JsonValue& value) {
  Revision revision;
  FieldReader counter = [&revision](const readers::JsonValue& field) -> std::optional<ReadError> {
    // Only the unsigned alternative is accepted. A value held as the signed alternative fails with
    // "expected u64".
    const auto* number = field.get<std::uint64_t>();
    if (!number) return wrong_type(field, "u64");
    revision.revision = *number;
    return std::nullopt;
  };
  auto error = read_object(value, "struct Revision", {{"revision", std::move(counter)}});
  return finish(revision, std::move(error));
}

ReadResult<Channels> read_channels(const readers::JsonValue& value) {
  Channels channels;
  auto error =
      read_object(value, "struct Channels", {{"channels", list(channels.channels, &read_channel)}});
  return finish(std::move(channels), std::move(error));
}

ReadResult<Messages> read_messages(const readers::JsonValue& value) {
  Messages messages;
  auto error =
      read_object(value, "struct Messages", {{"messages", list(messages.messages, &read_message)}});
  return finish(std::move(messages), std::move(error));
}

ReadResult<Members> read_members(const readers::JsonValue& value) {
  Members members;
  auto error =
      read_object(value, "struct Members", {{"members", list(members.members, &read_member)}});
  return finish(std::move(members), std::move(error));
}

ReadResult<VoiceMembers> read_voice_members(const readers::JsonValue& value) {
  VoiceMembers members;
  auto error = read_object(value, "struct VoiceMembers",
                           {{"members", list(members.members, &read_voice_member)}});
  return finish(std::move(members), std::move(error));
}

ReadResult<Invite> read_invite(const readers::JsonValue& value) {
  Invite invite;
  auto error = read_object(value, "struct Invite", {{"id", text(invite.id)}});
  return finish(std::move(invite), std::move(error));
}

ReadResult<Invites> read_invites(const readers::JsonValue& value) {
  Invites invites;
  auto error =
      read_object(value, "struct Invites", {{"invites", list(invites.invites, &read_invite)}});
  return finish(std::move(invites), std::move(error));
}

// Never fails. A string "url" wins even when "id" and "name" are present. "id" counts only if it
// is a string and a "name" key of any type exists. Otherwise both fields stay empty. For example,
// {"id":"c"} alone yields neither.
CommandReply read_command_reply(const readers::JsonValue& value) {
  CommandReply reply;
  const readers::JsonValue* url = value.find("url");
  const readers::JsonValue* id = value.find("id");
  if (url && url->get<std::string>()) {
    reply.invite_url = *url->get<std::string>();
  } else if (id && id->get<std::string>() && value.find("name")) {
    reply.channel_id = *id->get<std::string>();
  }
  return reply;
}

template <>
ReadResult<Channel> read_value<Channel>(const readers::JsonValue& value) {
  return read_channel(value);
}
template <>
ReadResult<User> read_value<User>(const readers::JsonValue& value) {
  return read_user(value);
}
template <>
ReadResult<Challenge> read_value<Challenge>(const readers::JsonValue& value) {
  return read_challenge(value);
}
template <>
ReadResult<Session> read_value<Session>(const readers::JsonValue& value) {
  return read_session(value);
}
template <>
ReadResult<Revision> read_value<Revision>(const readers::JsonValue& value) {
  return read_revision(value);
}
template <>
ReadResult<Channels> read_value<Channels>(const readers::JsonValue& value) {
  return read_channels(value);
}
template <>
ReadResult<Messages> read_value<Messages>(const readers::JsonValue& value) {
  return read_messages(value);
}
template <>
ReadResult<Members> read_value<Members>(const readers::JsonValue& value) {
  return read_members(value);
}
template <>
ReadResult<VoiceMembers> read_value<VoiceMembers>(const readers::JsonValue& value) {
  return read_voice_members(value);
}
template <>
ReadResult<Invites> read_value<Invites>(const readers::JsonValue& value) {
  return read_invites(value);
}
template <>
ReadResult<readers::JsonValue> read_value<readers::JsonValue>(const readers::JsonValue& value) {
  return value;
}

}  // namespace qm::client::network
