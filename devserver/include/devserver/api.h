#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "devserver/store.h"
#include "devserver/voice_message.h"

// The application server's REST interface as a plain function from request to reply, with no
// sockets involved. Every request runs in one database transaction: a refused request leaves
// nothing behind.
//
// Thread contract: an Api lives on the thread that owns its Store.
namespace qm::devserver {

// Request bodies larger than this are refused before they are read: every request the API takes
// fits many times over.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

enum class Method { get, post, del, other };

struct Request {
  Method method = Method::get;
  std::string target{};         // path and query, as sent
  std::string authorization{};  // the Authorization header, empty when absent
  std::string body{};
};

struct Response {
  unsigned status = 200;
  std::string body{};  // JSON
};

// The events long-poll of a user whose revision is still `after`: answer with the user's
// revision once a change advances it, or when the server's longest wait has passed. The waiting
// is the caller's; a poll whose revision already differs is answered at once instead.
struct EventWait {
  std::uint64_t after = 0;
  std::string user_id{};
  // What the user sees: changes in these channels (sorted), or in any channel for an
  // administrator.
  std::vector<std::string> channel_ids{};
  bool every_channel = false;
};

// What a request changed: the channels whose members see it, and users who see it whatever
// channels they are in (one who joined, left or made a channel).
struct RevisionChange {
  std::vector<std::string> user_ids{};
  std::vector<std::string> channel_ids{};
};

// A voice request that passed every check the database answers; the voice relay completes it,
// which waits on the media server. The waiting is the caller's.
struct VoiceCall {
  enum class Kind { join, message, events, close };

  Kind kind = Kind::join;
  std::string user_id{};
  std::string session_key{};  // the hash of the bearer token the request came with
  std::string channel_id{};   // join
  std::string ticket{};       // message, events, close
  std::optional<VoiceMessage> message{};
};

using Reply = std::variant<Response, EventWait, VoiceCall>;

struct Settings {
  // The address clients use to reach this server, e.g. "https://chat.example:8443". Login
  // proofs are signed over it, so a proof made for another server is useless here.
  std::string origin{};
  std::vector<std::string> admin_ids{};
  std::chrono::seconds challenge_ttl{60};
  std::chrono::seconds session_ttl{std::chrono::hours(24 * 30)};
  // A session not used for this long ends: clients that keep failing log in again and again.
  std::chrono::seconds session_idle_ttl{std::chrono::hours(24)};
  std::chrono::seconds invite_ttl{std::chrono::hours(24 * 7)};
};

// Whether `change` concerns a poll waiting as `wait`: only then may its user's revision move.
[[nodiscard]] bool sees(const EventWait& wait, const RevisionChange& change);

using Clock = std::function<std::chrono::system_clock::time_point()>;

class VoiceRelay;

class Api {
 public:
  Api(Store& store, Settings settings, Clock clock);

  // Voice requests go to `relay`, which must outlive the Api's use; without one they are
  // answered with 503.
  void attach_voice(VoiceRelay* relay) noexcept { voice_ = relay; }

  // Records a change of the channel's voice room that happened outside a request (a confirmed
  // mute, a lost ticket, a finished join or close) and gives what it changed.
  [[nodiscard]] RevisionChange voice_changed(std::string_view channel_id);

  [[nodiscard]] Reply handle(const Request& request);

  // What the last handled request changed; empty when it changed nothing.
  [[nodiscard]] const RevisionChange& last_change() const noexcept { return last_change_; }

  [[nodiscard]] std::uint64_t revision(std::string_view user_id);

  // The answer to a user's long-poll once its wait is over.
  [[nodiscard]] Response revision_reply(std::string_view user_id);

 private:
  class Call;

  Store& store_;
  Settings settings_;
  Clock clock_;
  [[nodiscard]] bool is_admin(std::string_view user_id) const;

  RevisionChange last_change_;
  VoiceRelay* voice_ = nullptr;
};

}  // namespace qm::devserver
