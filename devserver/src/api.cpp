/*
 * Serves the JSON API: each request is matched against a route table by path and method,
 * authenticated by a bearer token where the route needs one, and passed to one handler, all inside
 * one store transaction. The transaction commits only when the reply is not an error status, so a
 * refused request leaves no writes behind. A handler's reply is a finished Response, an EventWait
 * (a long poll) or a VoiceCall (work handed to VoiceRelay::complete). Each handler records the
 * channels and users it changed in a RevisionChange. handle keeps that change as last_change_ once
 * the call commits, and sees matches it against waiting long polls. Channel counts are bumped in
 * the store; a user's revision is read from the store with or without administrator rights.
 */
#include "devserver/api.h"

#include <algorithm>
#include <array>
#include <boost/system/result.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "devserver/auth.h"
#include "devserver/errc.h"
#include "devserver/limits.h"
#include "devserver/text.h"
#include "devserver/voice_relay.h"
#include "readers/json_value.h"

namespace qm::devserver {
namespace {

using nlohmann::json;

// Channel, invite and challenge ids: 16 random bytes in hexadecimal.
constexpr std::size_t kIdDigits = 32;
// Bearer tokens and invite codes: 32 random bytes in hexadecimal. The join dialog accepts
// exactly this form of code.
constexpr std::size_t kSecretDigits = 64;
// The largest max_uses create_invite accepts; its refusal text states the same bound.
constexpr std::int64_t kMaxInviteUses = 1000;
constexpr std::string_view kInviteLinkPrefix = "quillmoor://invite/";
// The page size list_messages uses when no limit is given, and also the largest limit it accepts.
constexpr auto kMaxMessageLimit = static_cast<std::int64_t>(kMaxMessagesPerPage);
// A session's last use is written at most this often, so that reads stay reads.
constexpr std::int64_t kSessionTouchSeconds = 60;
// The window over which kMaxInvitesPerMinute is counted in create_invite.
constexpr std::int64_t kInviteRateSeconds = 60;

// An error code and the text sent back as {"error": text}; refusal_response takes the HTTP status
// from the code through http_status.
struct Refusal {
  errc code;
  std::string message;
};

const Refusal kVoiceUnavailable{errc::voice_unavailable, "Голосовой сервер недоступен"};

// A value, or the Refusal a handler returns as its reply unchanged.
template <class T>
using Outcome = boost::system::result<T, Refusal>;

Response json_response(unsigned status, const json& body) { return {status, body.dump()}; }

Response refusal_response(const Refusal& refusal) {
  return json_response(http_status(refusal.code), json{{"error", refusal.message}});
}

Response ok_response() { return json_response(200, json{{"ok", true}}); }

// `{"<key>": [ ... ]}` with one record per row, in the store's order.
template <class Rows, class ToJson>
Response list_response(const char* key, const Rows& rows, ToJson to_json) {
  json list = json::array();
  for (const auto& row : rows) list.push_back(to_json(row));
  return json_response(200, {{key, std::move(list)}});
}

// Truncates to whole seconds. now_ and every expiry compared with it use this unit.
std::int64_t seconds_since_epoch(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

json channel_json(const StoredChannel& c) {
  return {{"id", c.id}, {"name", c.name}, {"owner_id", c.owner_id}};
}

json message_json(const StoredMessage& m) {
  // "id" without "name": clients take an object with both for a channel to switch to.
  return {{"id", std::to_string(m.seq)}, {"user_id", m.user_id},
          {"nickname", m.nickname},      {"body", m.body},
          {"client_id", m.client_id},    {"created_at", m.created_at}};
}

json member_json(const StoredMember& m) {
  return {{"id", m.id}, {"nickname", m.nickname}, {"is_owner", m.is_owner}};
}

// Neither the code nor its hash is included. The link carrying the code appears only in
// create_invite's reply.
json invite_json(const StoredInvite& i) {
  return {{"id", i.id},
          {"max_uses", i.max_uses},
          {"uses", i.uses},
          {"created_by", i.created_by},
          {"created_at", i.created_at},
          {"expires_at", i.expires_at}};
}

// The client's strict reader: one value and nothing after it (a NUL byte included), containers
// at most 127 deep. A map-building parser without a depth limit spends seconds and many
// megabytes on a body of brackets, on the one thread that answers everyone.
Outcome<readers::JsonValue> read_object(std::string_view body) {
  auto value = readers::parse_json(body);
  if (!value || !value->get<readers::JsonValue::Object>()) {
    return Outcome<readers::JsonValue>(
        boost::system::in_place_error,
        Refusal{errc::bad_request, "Тело запроса должно быть объектом JSON"});
  }
  return Outcome<readers::JsonValue>(boost::system::in_place_value, std::move(*value));
}

// A repeated key counts with its last value, as the map-building parser took it.
Outcome<std::string> string_field(const readers::JsonValue& object, const char* key) {
  const readers::JsonValue* value = object.find(key);
  if (!value) {
    return Refusal{errc::bad_request, std::string("Не хватает поля «") + key + "»"};
  }
  // A number, bool, array or null under the key is refused with its own message rather than as
  // missing.
  const auto* text = value->get<std::string>();
  if (!text) {
    return Refusal{errc::bad_request, std::string("Поле «") + key + "» должно быть строкой"};
  }
  return *text;
}

// Only ASCII letters, digits, '-' and '_'. Empty text passes; post_message refuses an empty
// client_id separately.
bool is_url_safe(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// A decimal number without sign or leading "+", as query parameters carry them.
template <class T>
std::optional<T> parse_decimal(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // For a signed T, from_chars alone would accept "-5", so a leading '-' is refused here. A
  // trailing byte, as in "12x", leaves end short of the text's end and fails. "007" gives 7. The
  // empty check runs before front() is read.
  if (text.empty() || text.front() == '-' || ec != std::errc() ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Only A–Z change. Other bytes, UTF-8 included, pass unchanged, so redeem_invite accepts a code
// typed in capitals.
std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return lowered;
}

// member: the caller belongs to the channel or is an administrator. owner: the caller owns it or
// is an administrator.
enum class Right { member, owner };

constexpr std::string_view kBearer = "Bearer ";

// Rolls back unless committed, whatever way the request ends.
class Transaction {
 public:
  explicit Transaction(Store& store) : store_(store) { store_.begin(); }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Runs on early returns and exceptions alike. A StoreError thrown out of a handler is therefore
  // rolled back before handle's catch answers.
  ~Transaction() {
    if (!committed_) {
      store_.rollback();
    }
  }

  // committed_ is set only after store_.commit() returns, so a commit that throws is still rolled
  // back by the destructor.
  void commit() {
    store_.commit();
    committed_ = true;
  }

 private:
  Store& store_;
  bool committed_ = false;
};

}  // namespace

// One request from start to end, inside one transaction.
class Api::Call {
 public:
  // The clock is read once, so every expiry check and timestamp in one request uses the same
  // second.
  Call(Api& api, const Request& request)
      : api_(api), request_(request), now_(seconds_since_epoch(api.clock_())) {}

  Reply run();

  // The users whose revision this call advanced, each named once.
  [[nodiscard]] RevisionChange take_change();

 private:
  using Handler = Reply (Call::*)(std::span<const std::string> ids);

  // A path of up to five segments. The first empty entry ends the pattern, since entries left out
  // of an initializer are empty views.
  struct Route {
    Method method;
    std::array<std::string_view, 5> pattern;  // "{}" takes one id; empty entries end it
    bool needs_session;
    Handler handler;
  };

  // The 21 must equal the number of entries in the table below.
  static const std::array<Route, 21> kRoutes;

  [[nodiscard]] std::optional<Refusal> authenticate();
  [[nodiscard]] bool is_admin() const;
  [[nodiscard]] Outcome<StoredChannel> channel_for(std::string_view id, Right right);
  [[nodiscard]] Outcome<readers::JsonValue> body_object() const {
    return read_object(request_.body);
  }
  [[nodiscard]] std::optional<std::string> query(std::string_view key) const;

  // A change that the channel's members and the administrators see. Gives the channel's new
  // change count.
  std::int64_t changed_in_channel(std::string_view channel_id);
  // A change that `user_id` sees whatever channels the user is in.
  void changed_for_user(std::string_view user_id);
  // `user_id` no longer sees the channel's count: it moves into the user's own, one higher.
  void stops_seeing(std::string_view user_id, std::int64_t channel_revision);
  // Refuses a join or a new channel for a user who belongs to as many channels as allowed.
  [[nodiscard]] std::optional<Refusal> check_room_for_membership();

  Reply challenge(std::span<const std::string> ids);
  Reply prove(std::span<const std::string> ids);
  Reply logout(std::span<const std::string> ids);
  Reply me(std::span<const std::string> ids);
  Reply events(std::span<const std::string> ids);
  Reply list_channels(std::span<const std::string> ids);
  Reply create_channel(std::span<const std::string> ids);
  Reply delete_channel(std::span<const std::string> ids);
  Reply list_messages(std::span<const std::string> ids);
  Reply post_message(std::span<const std::string> ids);
  Reply list_members(std::span<const std::string> ids);
  Reply remove_member(std::span<const std::string> ids);
  Reply list_invites(std::span<const std::string> ids);
  Reply create_invite(std::span<const std::string> ids);
  Reply revoke_invite(std::span<const std::string> ids);
  Reply redeem_invite(std::span<const std::string> ids);
  Reply voice_roster(std::span<const std::string> ids);
  Reply voice_join(std::span<const std::string> ids);
  Reply voice_message(std::span<const std::string> ids);
  Reply voice_events(std::span<const std::string> ids);
  Reply voice_close(std::span<const std::string> ids);
  // The ticket's call once the ticket is this user's and may take `kind`.
  Reply ticket_call(const std::string& ticket, VoiceCall::Kind kind);

  Api& api_;
  const Request& request_;
  std::int64_t now_;
  // Set by run before any handler runs; query dereferences it.
  std::optional<boost::urls::url_view> url_;
  // Empty on routes without a session, until prove sets it.
  std::string user_id_;
  std::string session_key_;  // the hash of the bearer token
  // What this call changed. handle passes it on only when the call commits.
  RevisionChange change_;
};

const std::array<Api::Call::Route, 21> Api::Call::kRoutes = {{
    {Method::post, {"v1", "auth", "challenge"}, false, &Call::challenge},
    {Method::post, {"v1", "auth", "prove"}, false, &Call::prove},
    {Method::post, {"v1", "auth", "logout"}, true, &Call::logout},
    {Method::get, {"v1", "me"}, true, &Call::me},
    {Method::get, {"v1", "events"}, true, &Call::events},
    {Method::get, {"v1", "channels"}, true, &Call::list_channels},
    {Method::post, {"v1", "channels"}, true, &Call::create_channel},
    {Method::del, {"v1", "channels", "{}"}, true, &Call::delete_channel},
    {Method::get, {"v1", "channels", "{}", "messages"}, true, &Call::list_messages},
    {Method::post, {"v1", "channels", "{}", "messages"}, true, &Call::post_message},
    {Method::get, {"v1", "channels", "{}", "members"}, true, &Call::list_members},
    {Method::del, {"v1", "channels", "{}", "members", "{}"}, true, &Call::remove_member},
    {Method::get, {"v1", "channels", "{}", "invites"}, true, &Call::list_invites},
    {Method::post, {"v1", "channels", "{}", "invites"}, true, &Call::create_invite},
    {Method::del, {"v1", "channels", "{}", "invites", "{}"}, true, &Call::revoke_invite},
    {Method::post, {"v1", "invites", "redeem"}, true, &Call::redeem_invite},
    {Method::get, {"v2", "channels", "{}", "voice"}, true, &Call::voice_roster},
    {Method::post, {"v2", "voice", "join"}, true, &Call::voice_join},
    {Method::post, {"v2", "voice", "{}", "message"}, true, &Call::voice_message},
    {Method::get, {"v2", "voice", "{}", "events"}, true, &Call::voice_events},
    {Method::post, {"v2", "voice", "{}", "close"}, true, &Call::voice_close},
}};

// The target must be origin form, a path with an optional query. Segments are kept
// percent-encoded, so an escaped id contains '%' and fails the hex checks in the handlers.
Reply Api::Call::run() {
  auto parsed = boost::urls::parse_origin_form(request_.target);
  if (!parsed) {
    return refusal_response({errc::bad_request, "Некорректный адрес запроса"});
  }
  url_ = *parsed;
  std::vector<std::string> segments;
  for (auto segment : url_->encoded_segments()) {
    segments.emplace_back(segment.data(), segment.size());
  }

  // Set once a path matches under any method, so DELETE /v1/channels answers 405 rather than 404.
  bool path_known = false;
  for (const Route& route : kRoutes) {
    // The pattern's length is the index of its first empty entry: {"v1", "me"} gives 2. Only paths
    // with exactly that many segments are compared.
    const auto length = static_cast<std::size_t>(
        std::find(route.pattern.begin(), route.pattern.end(), std::string_view()) -
        route.pattern.begin());
    if (length != segments.size()) {
      continue;
    }
    std::vector<std::string> ids;
    bool matches = true;
    for (std::size_t i = 0; i < length && matches; ++i) {
      // Each "{}" captures its segment in order, so ids[0] is the path's first id and ids[1] its
      // second.
      if (route.pattern[i] == "{}") {
        ids.push_back(segments[i]);
      } else {
        matches = route.pattern[i] == segments[i];
      }
    }
    if (!matches) {
      continue;
    }
    path_known = true;
    if (route.method != request_.method) {
      continue;
    }
    // Authentication runs after the method check, so a wrong method on a protected path gets 405
    // even without a token.
    if (route.needs_session) {
      if (auto refusal = authenticate()) {
        return refusal_response(*refusal);
      }
    }
    return (this->*route.handler)(ids);
  }
  if (path_known) {
    return refusal_response({errc::method_not_allowed, "Этот метод здесь не поддерживается"});
  }
  return refusal_response({errc::not_found, "Нет такого адреса"});
}

std::optional<Refusal> Api::Call::authenticate() {
  const std::string_view header = request_.authorization;
  // Every failure returns this same 401, so the reply does not tell a malformed token from an
  // unknown, expired or idle one.
  const Refusal refusal{errc::unauthorized, "Сессия недействительна. Войди заново."};
  if (!header.starts_with(kBearer)) {
    return refusal;
  }
  const std::string_view token = header.substr(kBearer.size());
  if (!is_lower_hex(token, kSecretDigits)) {
    return refusal;
  }
  // Sessions are stored under the SHA-256 of the token, so the token is hashed to find its
  // session.
  const std::string token_hash = sha256_hex(token);
  auto session = api_.store_.session(token_hash);
  // With an idle limit of 600 s, a last use at 1000 and now at 1600, the session is refused.
  if (!session || session->expires_at <= now_ ||
      now_ - session->last_used >= api_.settings_.session_idle_ttl.count()) {
    return refusal;
  }
  // With a last use at 1000, last_used is rewritten at 1060 but not at 1059.
  if (now_ - session->last_used >= kSessionTouchSeconds) {
    api_.store_.touch_session(token_hash, now_);
  }
  user_id_ = std::move(session->user_id);
  // session_key_ holds the hash, so logout and the voice relay work with the hash, never the
  // token.
  session_key_ = token_hash;
  return std::nullopt;
}

bool Api::Call::is_admin() const { return api_.is_admin(user_id_); }

Outcome<StoredChannel> Api::Call::channel_for(std::string_view id, Right right) {
  // Ids must be 32 lowercase hex digits. Anything else is a 400 before the store is asked.
  if (!is_lower_hex(id, kIdDigits)) {
    return Refusal{errc::bad_request, "Некорректный идентификатор канала"};
  }
  auto channel = api_.store_.channel(id);
  // A channel the user does not belong to looks the same as one that does not exist.
  if (!channel || (!is_admin() && !api_.store_.is_member(id, user_id_))) {
    return Refusal{errc::not_found, "Канал не найден"};
  }
  // Administrators pass the owner check on every channel.
  if (right == Right::owner && channel->owner_id != user_id_ && !is_admin()) {
    return Refusal{errc::forbidden, "Это может сделать только владелец канала"};
  }
  return *channel;
}

// Returns the count after the bump. delete_channel and remove_member pass it to stops_seeing.
std::int64_t Api::Call::changed_in_channel(std::string_view channel_id) {
  change_.channel_ids.emplace_back(channel_id);
  return api_.store_.bump_channel_revision(channel_id);
}

void Api::Call::changed_for_user(std::string_view user_id) {
  change_.user_ids.emplace_back(user_id);
}

// Going by the sums noted at create_channel, a user's revision includes each visible channel's
// count. When the channel drops out, its count plus one moves into the user's own count, so the
// total rises by exactly one. Example: own 3 plus channel 5 is 8; afterwards own 3 + 6 gives 9.
void Api::Call::stops_seeing(std::string_view user_id, std::int64_t channel_revision) {
  api_.store_.add_to_user_revision(user_id, channel_revision + 1);
}

std::optional<Refusal> Api::Call::check_room_for_membership() {
  if (api_.store_.membership_count(user_id_) >= static_cast<std::int64_t>(kMaxChannelsPerUser)) {
    return Refusal{errc::conflict, "Можно состоять не больше чем в " +
                                       std::to_string(kMaxChannelsPerUser) + " каналах."};
  }
  return std::nullopt;
}

RevisionChange Api::Call::take_change() { return std::move(change_); }

// Finds the first query parameter named key. A bare "?after" without '=' counts as absent.
std::optional<std::string> Api::Call::query(std::string_view key) const {
  const auto params = url_->params();
  const auto it = params.find(key);
  if (it == params.end() || !(*it).has_value) {
    return std::nullopt;
  }
  return (*it).value;
}

Reply Api::Call::challenge(std::span<const std::string>) {
  auto body = body_object();
  if (!body) {
    return refusal_response(body.error());
  }
  auto public_key = string_field(*body, "public_key");
  if (!public_key) {
    return refusal_response(public_key.error());
  }
  const auto key = decode_hex<kPublicKeyBytes>(*public_key);
  if (!key) {
    return refusal_response({errc::bad_request, "Некорректный открытый ключ"});
  }
  // Clears expired entries each time a challenge is issued. The second argument is the last-use
  // time before which a session counts as idle.
  api_.store_.drop_expired(now_, now_ - api_.settings_.session_idle_ttl.count());
  // random_hex takes a byte count: 16 bytes give the 32 digits of kIdDigits.
  const std::string id = random_hex(kIdDigits / 2);
  const StoredChallenge challenge{
      .public_key = to_hex(*key),
      .nonce = random_hex(kNonceBytes),
      .expires_at = now_ + api_.settings_.challenge_ttl.count(),
  };
  api_.store_.add_challenge(id, challenge);
  return json_response(
      200, {{"challenge_id", id}, {"nonce", challenge.nonce}, {"origin", api_.settings_.origin}});
}

Reply Api::Call::prove(std::span<const std::string>) {
  auto body = body_object();
  if (!body) {
    return refusal_response(body.error());
  }
  auto challenge_id = string_field(*body, "challenge_id");
  auto nickname = string_field(*body, "nickname");
  auto public_key = string_field(*body, "public_key");
  auto signature_text = string_field(*body, "signature");
  // All four fields are read first. The first one that is missing or not a string, in this order,
  // is the one reported.
  for (const auto* field : {&challenge_id, &nickname, &public_key, &signature_text}) {
    if (!*field) {
      return refusal_response(field->error());
    }
  }
  const auto checked_nickname = check_nickname(*nickname);
  if (!checked_nickname) {
    return refusal_response({errc::bad_request, "Ник: от 1 до 32 символов, без переносов строк"});
  }
  const auto key = decode_hex<kPublicKeyBytes>(*public_key);
  const auto signature = decode_hex<kSignatureBytes>(*signature_text);
  if (!key || !signature) {
    return refusal_response({errc::bad_request, "Некорректная подпись входа"});
  }

  const Refusal stale{errc::unauthorized, "Запрос входа устарел. Попробуй войти ещё раз."};
  // Every refusal from here on has a status of 400 or more, so handle rolls back whatever
  // take_challenge changed in the store.
  const auto challenge = api_.store_.take_challenge(*challenge_id);
  if (!challenge || challenge->expires_at <= now_ || challenge->public_key != to_hex(*key)) {
    return refusal_response(stale);
  }
  const auto nonce = decode_hex<kNonceBytes>(challenge->nonce);
  // The signature must cover the server's origin and the challenge's nonce, under the same key
  // that asked for the challenge.
  if (!nonce || !verify_auth_proof(*key, api_.settings_.origin, *nonce, *signature)) {
    return refusal_response({errc::unauthorized, "Подпись входа не подошла"});
  }

  // The account id is computed from the key. No id sent by the client is used.
  const std::string user_id = account_id_from_public_key(*key);
  if (api_.store_.upsert_user(user_id, to_hex(*key), *checked_nickname, now_)) {
    // The new nickname shows in the member lists and messages of every shared channel.
    for (const std::string& channel_id : api_.store_.channel_ids(user_id)) {
      changed_in_channel(channel_id);
    }
  }
  // 32 random bytes give the 64 lowercase hex digits authenticate requires. Only the hash is
  // stored, so this reply is the only place the token appears.
  const std::string token = random_hex(kSecretDigits / 2);
  api_.store_.add_session(sha256_hex(token), user_id, now_,
                          now_ + api_.settings_.session_ttl.count());
  api_.store_.drop_old_sessions(user_id, kMaxSessionsPerUser);
  // This route runs without a session, so user_id_ is set here for is_admin below.
  user_id_ = user_id;
  return json_response(
      200,
      {{"token", token},
       {"user", {{"id", user_id}, {"is_admin", is_admin()}, {"nickname", *checked_nickname}}}});
}

Reply Api::Call::logout(std::span<const std::string>) {
  // The voice tickets joined with this session are closed as well, found by the same token hash.
  api_.store_.drop_session(session_key_);
  if (api_.voice_ != nullptr) {
    api_.voice_->release_session(session_key_);
  }
  return ok_response();
}

Reply Api::Call::me(std::span<const std::string>) {
  // A missing user record gives an empty nickname, not an error.
  const auto user = api_.store_.user(user_id_);
  return json_response(200, {{"id", user_id_},
                             {"nickname", user ? user->nickname : std::string()},
                             {"is_admin", is_admin()}});
}

Reply Api::Call::events(std::span<const std::string>) {
  // A long poll. When the stored revision differs from after, in either direction, it is sent back
  // at once: after=7 with revision 9 answers {"revision":9}. Only an equal revision becomes an
  // EventWait.
  const auto after_text = query("after");
  const auto after = after_text ? parse_decimal<std::uint64_t>(*after_text) : std::nullopt;
  if (!after) {
    return refusal_response({errc::bad_request, "Нужен параметр after: номер ревизии"});
  }
  const std::uint64_t revision = api_.store_.user_revision(user_id_, is_admin());
  if (revision != *after) {
    return json_response(200, {{"revision", revision}});
  }
  // sees looks up channel_ids with binary_search, so this list must be in ascending order.
  return EventWait{.after = *after,
                   .user_id = user_id_,
                   .channel_ids = api_.store_.channel_ids(user_id_),
                   .every_channel = is_admin()};
}

Reply Api::Call::list_channels(std::span<const std::string>) {
  return list_response("channels", api_.store_.channels(user_id_, is_admin()), channel_json);
}

Reply Api::Call::create_channel(std::span<const std::string>) {
  auto body = body_object();
  if (!body) {
    return refusal_response(body.error());
  }
  auto name = string_field(*body, "name");
  if (!name) {
    return refusal_response(name.error());
  }
  // The name is stored trimmed, and its length is measured on the trimmed text by count_scalars.
  const std::string_view trimmed = trim_white_space(*name);
  if (trimmed.empty()) {
    return refusal_response({errc::bad_request, "Название канала не может быть пустым"});
  }
  if (count_scalars(trimmed) > kMaxChannelNameChars || has_control_characters(trimmed, false)) {
    return refusal_response(
        {errc::bad_request, "Название канала: до 64 символов, без переносов строк"});
  }
  // The caller's membership limit is checked first, then the server-wide channel limit; both
  // answer 409.
  if (auto refusal = check_room_for_membership()) {
    return refusal_response(*refusal);
  }
  if (api_.store_.channel_count() >= static_cast<std::int64_t>(kMaxChannels)) {
    return refusal_response(
        {errc::conflict, "На сервере уже слишком много каналов. Новый создать нельзя."});
  }
  const StoredChannel channel{
      .id = random_hex(kIdDigits / 2), .name = std::string(trimmed), .owner_id = user_id_};
  // A new channel's count starts at 1, which raises its owner's and the administrators' sums.
  api_.store_.add_channel(channel, now_);
  // Recorded without a bump, because add_channel starts the count itself. The owner is named so
  // their waits wake, since their channel list does not yet hold this channel.
  change_.channel_ids.push_back(channel.id);
  changed_for_user(user_id_);
  return json_response(201, channel_json(channel));
}

Reply Api::Call::delete_channel(std::span<const std::string> ids) {
  auto channel = channel_for(ids[0], Right::owner);
  if (!channel) {
    return refusal_response(channel.error());
  }
  // The channel is bumped first so that waiting members see a change. The bumped count then moves
  // into each member's and each administrator's own revision before the rows are deleted.
  const std::int64_t revision = changed_in_channel(channel->id);
  for (const std::string& user_id : api_.store_.member_ids(channel->id)) {
    stops_seeing(user_id, revision);
  }
  for (const std::string& admin : api_.settings_.admin_ids) {
    stops_seeing(admin, revision);
  }
  api_.store_.delete_channel(channel->id);
  return ok_response();
}

Reply Api::Call::list_messages(std::span<const std::string> ids) {
  auto channel = channel_for(ids[0], Right::member);
  if (!channel) {
    return refusal_response(channel.error());
  }
  std::int64_t limit = kMaxMessageLimit;
  // A limit that is present but unparsable, zero or above the page size is a 400, not a fallback
  // to the default.
  if (const auto limit_text = query("limit")) {
    const auto parsed = parse_decimal<std::int64_t>(*limit_text);
    if (!parsed || *parsed < 1 || *parsed > kMaxMessageLimit) {
      return refusal_response({errc::bad_request, "Параметр limit: от 1 до 100"});
    }
    limit = *parsed;
  }
  return list_response("messages", api_.store_.messages(channel->id, limit), message_json);
}

Reply Api::Call::post_message(std::span<const std::string> ids) {
  // Membership is checked before the body is parsed, so a non-member gets 404 whatever the body
  // holds.
  auto channel = channel_for(ids[0], Right::member);
  if (!channel) {
    return refusal_response(channel.error());
  }
  auto body = body_object();
  if (!body) {
    return refusal_response(body.error());
  }
  auto text = string_field(*body, "body");
  auto client_id = string_field(*body, "client_id");
  if (!text) {
    return refusal_response(text.error());
  }
  if (!client_id) {
    return refusal_response(client_id.error());
  }
  // client_id must be non-empty, at most kMaxClientIdBytes long, and use only ASCII letters,
  // digits, '-' and '_'.
  if (client_id->empty() || client_id->size() > kMaxClientIdBytes || !is_url_safe(*client_id)) {
    return refusal_response({errc::bad_request, "Некорректный client_id сообщения"});
  }
  // A body of white space only is refused, but any other body is stored untrimmed.
  if (trim_white_space(*text).empty()) {
    return refusal_response({errc::bad_request, "Сообщение не может быть пустым"});
  }
  // The limit counts bytes, not characters.
  if (text->size() > kMaxMessageBytes) {
    return refusal_response({errc::bad_request, "Сообщение слишком длинное"});
  }
  if (has_control_characters(*text, true)) {
    return refusal_response({errc::bad_request, "Сообщение содержит управляющие символы"});
  }

  // A client that did not hear the answer sends the same message again with the same id.
  if (auto known = api_.store_.message_by_client_id(channel->id, user_id_, *client_id)) {
    // The same id with the same text answers 200 with the stored message and bumps nothing. The
    // same id with different text answers 409.
    if (known->body != *text) {
      return refusal_response({errc::conflict, "Этот client_id уже занят другим сообщением"});
    }
    return json_response(200, message_json(*known));
  }
  const std::int64_t seq = api_.store_.add_message(channel->id, user_id_, *client_id, *text, now_);
  changed_in_channel(channel->id);
  // Read back so that the reply carries the stored record, nickname included.
  const auto stored = api_.store_.message(seq);
  return json_response(201, message_json(*stored));
}

Reply Api::Call::list_members(std::span<const std::string> ids) {
  auto channel = channel_for(ids[0], Right::member);
  if (!channel) {
    return refusal_response(channel.error());
  }
  return list_response("members", api_.store_.members(channel->id), member_json);
}

Reply Api::Call::remove_member(std::span<const std::string> ids) {
  auto channel = channel_for(ids[0], Right::owner);
  if (!channel) {
    return refusal_response(channel.error());
  }
  const std::string& member_id = ids[1];
  // The member id is checked with is_account_id before any store lookup.
  if (!is_account_id(member_id)) {
    return refusal_response({errc::bad_request, "Некорректный идентификатор участника"});
  }
  if (!api_.store_.is_member(channel->id, member_id)) {
    return refusal_response({errc::not_found, "Такого участника в канале нет"});
  }
  // The owner is never removed, not even by an administrator.
  if (member_id == channel->owner_id) {
    return refusal_response({errc::bad_request, "Владельца нельзя удалить из его канала"});
  }
  // The channel is bumped and its new count moved into the removed member's own revision. The
  // member is also named, so their waits wake by user id.
  stops_seeing(member_id, changed_in_channel(channel->id));
  changed_for_user(member_id);
  api_.store_.remove_member(channel->id, member_id);
  return ok_response();
}

Reply Api::Call::list_invites(std::span<const std::string> ids) {
  auto channel = channel_for(ids[0], Right::owner);
  if (!channel) {
    return refusal_response(channel.error());
  }
  return list_response("invites", api_.store_.invites(channel->id, now_), invite_json);
}

Reply Api::Call::create_invite(std::span<const std::string> ids) {
  // Any member may create an invite; listing and revoking invites take the owner.
  auto channel = channel_for(ids[0], Right::member);
  if (!channel) {
    return refusal_response(channel.error());
  }
  auto body = body_object();
  if (!body) {
    return refusal_response(body.error());
  }
  const readers::JsonValue* uses_value = body->find("max_uses");
  const auto* uses = uses_value ? uses_value->get<std::uint64_t>() : nullptr;
  // A value that get<std::uint64_t> does not yield, as well as 0 or anything above kMaxInviteUses,
  // is refused.
  if (!uses || *uses < 1 || *uses > static_cast<std::uint64_t>(kMaxInviteUses)) {
    return refusal_response({errc::bad_request, "Число входов: от 1 до 1000"});
  }
  if (api_.store_.active_invite_count(channel->id, now_) >=
      static_cast<std::int64_t>(kMaxActiveInvites)) {
    return refusal_response({errc::conflict, "У канала уже " + std::to_string(kMaxActiveInvites) +
                                                 " действующих приглашений. Новое можно создать, "
                                                 "когда старые истекут или будут отозваны."});
  }
  // Counts the caller's invites from the last 60 seconds, now included. At now = 1000 the window
  // starts at 941, so an invite made at 940 no longer counts.
  if (api_.store_.invites_created_since(user_id_, now_ - kInviteRateSeconds + 1) >=
      static_cast<std::int64_t>(kMaxInvitesPerMinute)) {
    return refusal_response(
        {errc::conflict, "Слишком много приглашений за минуту. Подожди немного."});
  }
  // 32 random bytes. Only the SHA-256 is stored, so the url in this reply is the only place the
  // code appears.
  const std::string code = random_hex(kSecretDigits / 2);
  const StoredInvite invite{
      .id = random_hex(kIdDigits / 2),
      .channel_id = channel->id,
      .created_by = user_id_,
      .max_uses = static_cast<std::int64_t>(*uses),
      .uses = 0,
      .created_at = now_,
      .expires_at = now_ + api_.settings_.invite_ttl.count(),
  };
  api_.store_.add_invite(invite, sha256_hex(code));
  json reply = invite_json(invite);
  reply["url"] = std::string(kInviteLinkPrefix) + code;
  return json_response(201, reply);
}

Reply Api::Call::revoke_invite(std::span<const std::string> ids) {
  auto channel = channel_for(ids[0], Right::owner);
  if (!channel) {
    return refusal_response(channel.error());
  }
  if (!is_lower_hex(ids[1], kIdDigits)) {
    return refusal_response({errc::bad_request, "Некорректный идентификатор приглашения"});
  }
  // The invite is looked up within this channel, so an id from another channel answers 404. An
  // invite already revoked also answers 404.
  const auto invite = api_.store_.invite(channel->id, ids[1]);
  if (!invite || invite->revoked) {
    return refusal_response({errc::not_found, "Приглашение не найдено"});
  }
  api_.store_.revoke_invite(invite->id);
  return ok_response();
}

Reply Api::Call::redeem_invite(std::span<const std::string>) {
  auto body = body_object();
  if (!body) {
    return refusal_response(body.error());
  }
  auto token = string_field(*body, "token");
  if (!token) {
    return refusal_response(token.error());
  }
  // Lowercased before the form check, so 64 hex digits in any case are accepted.
  const std::string code = lower_ascii(*token);
  if (!is_lower_hex(code, kSecretDigits)) {
    return refusal_response({errc::bad_request, "Некорректный код приглашения"});
  }
  const auto invite = api_.store_.invite_by_code(sha256_hex(code));
  if (!invite) {
    return refusal_response({errc::not_found, "Приглашение не найдено"});
  }
  const auto channel = api_.store_.channel(invite->channel_id);
  if (api_.store_.is_member(invite->channel_id, user_id_)) {
    // Joining again costs no use: a repeated click must not eat a friend's invite.
    return json_response(200, channel_json(*channel));
  }
  // Reached only by non-members, because membership is checked first. A revoked, expired or
  // used-up link therefore still answers 200 for someone already in the channel.
  if (invite->revoked || invite->expires_at <= now_ || invite->uses >= invite->max_uses) {
    return refusal_response({errc::gone, "Приглашение истекло, отозвано или исчерпано"});
  }
  // The channel's member limit is checked before the user's own channel limit.
  if (api_.store_.member_count(invite->channel_id) >=
      static_cast<std::int64_t>(kMaxChannelMembers)) {
    return refusal_response(
        {errc::conflict, "В канале уже " + std::to_string(kMaxChannelMembers) +
                             " участников — это предел. Новых принять нельзя."});
  }
  if (auto refusal = check_room_for_membership()) {
    return refusal_response(*refusal);
  }
  // The use is counted only once the join is certain. The channel is bumped for its members, and
  // the user is named so that their waits, whose channel list lacks this channel, wake too.
  api_.store_.add_member(invite->channel_id, user_id_);
  api_.store_.use_invite(invite->id);
  changed_in_channel(invite->channel_id);
  changed_for_user(user_id_);
  return json_response(200, channel_json(*channel));
}

Reply Api::Call::voice_roster(std::span<const std::string> ids) {
  auto channel = channel_for(ids[0], Right::member);
  if (!channel) {
    return refusal_response(channel.error());
  }
  // Without a relay the roster is empty rather than an error. Entries keep the relay's order, and
  // every one is marked individual.
  json members = json::array();
  if (api_.voice_ != nullptr) {
    for (const VoiceRosterEntry& entry : api_.voice_->roster(channel->id)) {
      const auto user = api_.store_.user(entry.user_id);
      members.push_back({{"id", entry.user_id},
                         {"nickname", user ? user->nickname : std::string()},
                         {"muted", entry.muted},
                         {"individual", true}});
    }
  }
  return json_response(200, {{"members", std::move(members)}});
}

Reply Api::Call::voice_join(std::span<const std::string>) {
  // This handler only checks rights. The VoiceCall it returns is for VoiceRelay::complete to
  // finish.
  if (api_.voice_ == nullptr) {
    return refusal_response(kVoiceUnavailable);
  }
  auto body = body_object();
  if (!body) {
    return refusal_response(body.error());
  }
  auto channel_id = string_field(*body, "channel_id");
  if (!channel_id) {
    return refusal_response(channel_id.error());
  }
  auto channel = channel_for(*channel_id, Right::member);
  if (!channel) {
    return refusal_response(channel.error());
  }
  return VoiceCall{.kind = VoiceCall::Kind::join,
                   .user_id = user_id_,
                   .session_key = session_key_,
                   .channel_id = channel->id};
}

Reply Api::Call::ticket_call(const std::string& ticket, VoiceCall::Kind kind) {
  if (api_.voice_ == nullptr) {
    return refusal_response(kVoiceUnavailable);
  }
  // Another user's ticket looks the same as one never issued.
  const TicketState state = is_lower_hex(ticket, kSecretDigits)
                                ? api_.voice_->state(ticket, user_id_)
                                : TicketState::unknown;
  // unknown answers 404 and closed answers 410. lost answers media_server_unreachable for a
  // message or events call but lets a close through. open always passes.
  switch (state) {
    case TicketState::unknown:
      return refusal_response({errc::not_found, "Голосовой билет не найден"});
    case TicketState::closed:
      return refusal_response({errc::gone, "Голосовой билет закрыт"});
    case TicketState::lost:
      // A failure the client retries, unlike 404 and 410; only closing still works.
      if (kind != VoiceCall::Kind::close) {
        return refusal_response({errc::media_server_unreachable, "Медиасервер недоступен"});
      }
      break;
    case TicketState::open:
      break;
  }
  return VoiceCall{
      .kind = kind, .user_id = user_id_, .session_key = session_key_, .ticket = ticket};
}

Reply Api::Call::voice_message(std::span<const std::string> ids) {
  // The ticket is checked before the body, so an unknown ticket answers 404 even when the body is
  // oversized or malformed.
  Reply reply = ticket_call(ids[0], VoiceCall::Kind::message);
  auto* call = std::get_if<VoiceCall>(&reply);
  if (call == nullptr) {
    return reply;
  }
  // kMaxVoiceMessageBytes, 128 KiB, applies on top of handle's general body limit.
  if (request_.body.size() > kMaxVoiceMessageBytes) {
    return refusal_response({errc::payload_too_large, "Слишком большое голосовое сообщение"});
  }
  auto message = parse_voice_message(request_.body);
  if (!message) {
    // The parser's own error text goes back as the 400 message.
    return refusal_response({errc::bad_request, message.error()});
  }
  // The parsed message is written into the VoiceCall held inside reply, and reply is returned
  // whole.
  call->message = std::move(*message);
  return reply;
}

Reply Api::Call::voice_events(std::span<const std::string> ids) {
  return ticket_call(ids[0], VoiceCall::Kind::events);
}

Reply Api::Call::voice_close(std::span<const std::string> ids) {
  return ticket_call(ids[0], VoiceCall::Kind::close);
}

// Decides whether a committed change wakes a wait. An administrator's wait wakes on any channel
// change, any wait wakes on a change naming its user, and a wait also wakes on a change to one of
// its channels. A change that names only other users never wakes an administrator's wait.
bool sees(const EventWait& wait, const RevisionChange& change) {
  if (wait.every_channel && !change.channel_ids.empty()) {
    return true;
  }
  const auto& users = change.user_ids;
  if (std::find(users.begin(), users.end(), wait.user_id) != users.end()) {
    return true;
  }
  return std::any_of(
      change.channel_ids.begin(), change.channel_ids.end(), [&](const std::string& id) {
        return std::binary_search(wait.channel_ids.begin(), wait.channel_ids.end(), id);
      });
}

// The largest request is a message whose every byte is written as a \u escape.
static_assert(6 * kMaxMessageBytes + 1024 < kMaxBodyBytes);

Api::Api(Store& store, Settings settings, Clock clock)
    : store_(store), settings_(std::move(settings)), clock_(std::move(clock)) {}

Reply Api::handle(const Request& request) {
  // Cleared first, so a refused or failed request does not leave the previous request's change
  // behind.
  last_change_ = {};
  // An oversized body is refused before a transaction is opened.
  if (request.body.size() > kMaxBodyBytes) {
    return refusal_response({errc::payload_too_large, "Слишком большой запрос"});
  }
  try {
    Transaction transaction(store_);
    Call call(*this, request);
    Reply reply = call.run();
    const auto* response = std::get_if<Response>(&reply);
    // A reply of 400 or more returns before commit, so the Transaction destructor undoes whatever
    // the handler had already written. EventWait and VoiceCall replies are committed.
    if (response != nullptr && response->status >= 400) {
      return reply;
    }
    RevisionChange change = call.take_change();
    // The change is kept only after the commit succeeds. If the commit throws, the catch answers
    // with last_change_ still empty.
    transaction.commit();
    last_change_ = std::move(change);
    return reply;
  } catch (const StoreError&) {
    // The transaction has already been rolled back by its destructor when this runs.
    return refusal_response({errc::storage, "Внутренняя ошибка сервера"});
  }
}

// Bumps a channel's count after its voice roster changed, in a transaction of its own. A channel
// no longer in the store, or a store error, gives an empty change, so nothing is woken.
RevisionChange Api::voice_changed(std::string_view channel_id) {
  try {
    Transaction transaction(store_);
    if (!store_.channel(channel_id)) {
      return {};
    }
    store_.bump_channel_revision(channel_id);
    transaction.commit();
    return RevisionChange{.user_ids = {}, .channel_ids = {std::string(channel_id)}};
  } catch (const StoreError&) {
    return {};
  }
}

bool Api::is_admin(std::string_view user_id) const {
  const auto& admins = settings_.admin_ids;
  // A linear search through the configured administrator ids.
  return std::find(admins.begin(), admins.end(), user_id) != admins.end();
}

std::uint64_t Api::revision(std::string_view user_id) {
  return store_.user_revision(user_id, is_admin(user_id));
}

// A store error becomes the same storage reply that handle gives.
Response Api::revision_reply(std::string_view user_id) {
  try {
    return json_response(200, {{"revision", revision(user_id)}});
  } catch (const StoreError&) {
    return refusal_response({errc::storage, "Внутренняя ошибка сервера"});
  }
}

}  // namespace qm::devserver
