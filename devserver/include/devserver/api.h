#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "devserver/store.h"

// The application server's REST interface as a plain function from request to reply, with no
// sockets involved. Every request runs in one database transaction: a refused request leaves
// nothing behind.
//
// Thread contract: an Api lives on the thread that owns its Store.
namespace qm::devserver {

// Request bodies larger than this are refused before they are read.
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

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

// The events long-poll: answer with the current revision once it differs from `after`, or
// when the server's longest wait has passed. The waiting is the caller's.
struct EventWait {
  std::uint64_t after = 0;
};

using Reply = std::variant<Response, EventWait>;

struct Settings {
  // The address clients use to reach this server, e.g. "https://chat.example:8443". Login
  // proofs are signed over it, so a proof made for another server is useless here.
  std::string origin{};
  std::vector<std::string> admin_ids{};
  std::chrono::seconds challenge_ttl{60};
  std::chrono::seconds session_ttl{std::chrono::hours(24 * 30)};
  std::chrono::seconds invite_ttl{std::chrono::hours(24 * 7)};
};

using Clock = std::function<std::chrono::system_clock::time_point()>;

class Api {
 public:
  Api(Store& store, Settings settings, Clock clock);

  [[nodiscard]] Reply handle(const Request& request);

  // The revision as of the last committed request.
  [[nodiscard]] std::uint64_t revision() const noexcept { return revision_; }

  // The answer to a long-poll once its wait is over.
  [[nodiscard]] Response revision_reply() const;

 private:
  class Call;

  Store& store_;
  Settings settings_;
  Clock clock_;
  std::uint64_t revision_ = 0;
};

}  // namespace qm::devserver
