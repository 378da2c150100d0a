#pragma once

#include <boost/system/result.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/json_value.h"

// The application server's JSON records. Reading is strict: every named key is required (only
// `individual` of a VoiceMember may be missing), may appear once, must have its exact type, and
// null is never accepted; unknown keys are skipped. Ids are texts, times seconds since 1970.
namespace qm::client::network {

struct Channel {
  std::string id;
  std::string name;
  std::string owner_id;
  friend bool operator==(const Channel&, const Channel&) = default;
};

struct Message {
  std::string user_id;
  std::string nickname;
  std::string body;
  std::int64_t created_at = 0;
  friend bool operator==(const Message&, const Message&) = default;
};

struct Member {
  std::string id;
  std::string nickname;
  bool is_owner = false;
  friend bool operator==(const Member&, const Member&) = default;
};

struct VoiceMember {
  std::string id;
  std::string nickname;
  bool muted = false;
  bool individual = false;  // publishes a stream of its own, so its volume can be set
  friend bool operator==(const VoiceMember&, const VoiceMember&) = default;
};

struct User {
  std::string id;
  bool is_admin = false;
  friend bool operator==(const User&, const User&) = default;
};

struct Session {
  std::string token;
  User user;
};

struct Challenge {
  std::string challenge_id;
  std::string nonce;   // hexadecimal text of the 32 bytes to sign
  std::string origin;  // the server address the proof is bound to
};

struct Revision {
  std::uint64_t revision = 0;
};

// One invite of a channel's invite list; the client needs only its id, to revoke it.
struct Invite {
  std::string id;
  friend bool operator==(const Invite&, const Invite&) = default;
};

struct Channels {
  std::vector<Channel> channels;
};
struct Messages {
  std::vector<Message> messages;
};
struct Members {
  std::vector<Member> members;
};
struct VoiceMembers {
  std::vector<VoiceMember> members;
};
struct Invites {
  std::vector<Invite> invites;
};

// What a successful command's reply asks of the client: show an invite link (a string "url"),
// or make a channel current (an object with a string "id" and any "name"). Neither for any other
// reply.
struct CommandReply {
  std::optional<std::string> invite_url;
  std::optional<std::string> channel_id;
  friend bool operator==(const CommandReply&, const CommandReply&) = default;
};

// A reading failure, described in English; never shown to the user.
using ReadError = std::string;
template <class T>
using ReadResult = boost::system::result<T, ReadError>;

// Readers of one parsed value.
[[nodiscard]] ReadResult<Channel> read_channel(const readers::JsonValue& value);
[[nodiscard]] ReadResult<Message> read_message(const readers::JsonValue& value);
[[nodiscard]] ReadResult<Member> read_member(const readers::JsonValue& value);
[[nodiscard]] ReadResult<VoiceMember> read_voice_member(const readers::JsonValue& value);
[[nodiscard]] ReadResult<User> read_user(const readers::JsonValue& value);
[[nodiscard]] ReadResult<Session> read_session(const readers::JsonValue& value);
[[nodiscard]] ReadResult<Challenge> read_challenge(const readers::JsonValue& value);
[[nodiscard]] ReadResult<Revision> read_revision(const readers::JsonValue& value);
[[nodiscard]] ReadResult<Channels> read_channels(const readers::JsonValue& value);
[[nodiscard]] ReadResult<Messages> read_messages(const readers::JsonValue& value);
[[nodiscard]] ReadResult<Members> read_members(const readers::JsonValue& value);
[[nodiscard]] ReadResult<VoiceMembers> read_voice_members(const readers::JsonValue& value);
[[nodiscard]] ReadResult<Invite> read_invite(const readers::JsonValue& value);
[[nodiscard]] ReadResult<Invites> read_invites(const readers::JsonValue& value);

[[nodiscard]] CommandReply read_command_reply(const readers::JsonValue& value);

// A signed 64-bit integer written as a JSON integer: no fraction, no exponent.
[[nodiscard]] ReadResult<std::int64_t> read_i64(const readers::JsonValue& value);

// The reader of each record type, so that callers can ask for "a T" from a reply body.
template <class T>
[[nodiscard]] ReadResult<T> read_value(const readers::JsonValue& value);
template <>
ReadResult<Channel> read_value<Channel>(const readers::JsonValue& value);
template <>
ReadResult<User> read_value<User>(const readers::JsonValue& value);
template <>
ReadResult<Challenge> read_value<Challenge>(const readers::JsonValue& value);
template <>
ReadResult<Session> read_value<Session>(const readers::JsonValue& value);
template <>
ReadResult<Revision> read_value<Revision>(const readers::JsonValue& value);
template <>
ReadResult<Channels> read_value<Channels>(const readers::JsonValue& value);
template <>
ReadResult<Messages> read_value<Messages>(const readers::JsonValue& value);
template <>
ReadResult<Members> read_value<Members>(const readers::JsonValue& value);
template <>
ReadResult<VoiceMembers> read_value<VoiceMembers>(const readers::JsonValue& value);
template <>
ReadResult<Invites> read_value<Invites>(const readers::JsonValue& value);
template <>
ReadResult<readers::JsonValue> read_value<readers::JsonValue>(const readers::JsonValue& value);

// Parses the text and reads it as a T.
template <class T>
[[nodiscard]] ReadResult<T> read_record(std::string_view text) {
  auto value = readers::parse_json(text);
  if (!value) return ReadResult<T>(boost::system::in_place_error, value.error());
  return read_value<T>(*value);
}

}  // namespace qm::client::network
