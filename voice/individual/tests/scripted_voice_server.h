#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "http/testing/test_server.h"

namespace qm::voice::testing {

inline constexpr std::uint64_t kPublisherHandle = 7001;
inline constexpr std::uint64_t kSubscriberHandle = 7002;
inline constexpr std::uint64_t kOwnFeed = 7003;
inline constexpr const char* kTicket =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// "qm_" and 64 times `digit`.
inline std::string account(char digit) { return "qm_" + std::string(64, digit); }

inline http::testing::TestReply json_reply(const nlohmann::json& body, unsigned status = 200) {
  return {status, body.dump()};
}

inline http::testing::TestReply held() {
  http::testing::TestReply reply;
  reply.never_answer = true;
  return reply;
}

// The application server's voice endpoints as a test scripts them. Each endpoint answers from
// its own script in order; an empty script gives the endpoint's default: a valid ticket for the
// join, the publisher's answer for "joinandconfigure", {} for other messages and the close, and
// a held long-poll for the events.
class ScriptedVoiceServer {
 public:
  ScriptedVoiceServer()
      : script_(std::make_shared<Script>()),
        server_([script = script_](const http::testing::ReceivedRequest& request) {
          return script->answer(request);
        }) {}

  [[nodiscard]] std::string origin() const { return server_.origin(); }

  // `endpoint`: "join", "events", "close", or a message's "request".
  void then(const std::string& endpoint, http::testing::TestReply reply) {
    std::lock_guard lock(script_->mutex);
    script_->replies[endpoint].push_back(std::move(reply));
  }
  void then_events(const nlohmann::json& events) { then("events", json_reply(events)); }

  [[nodiscard]] std::vector<http::testing::ReceivedRequest> requests() const {
    return server_.requests();
  }
  void wait_for_requests(std::size_t count) const { server_.wait_for_requests(count); }
  // Blocks until `times` requests of this kind have arrived.
  void wait_for(const std::string& kind, std::size_t times = 1) const {
    std::size_t seen = 0;
    for (std::size_t count = 1;; ++count) {
      server_.wait_for_requests(count);
      if (kind_of(requests().at(count - 1)) == kind && ++seen == times) return;
    }
  }

  // What each request was: "join", "events", "close", or a message's target and "request".
  [[nodiscard]] std::vector<std::string> request_kinds() const {
    std::vector<std::string> kinds;
    for (const auto& request : requests()) kinds.push_back(kind_of(request));
    return kinds;
  }
  // The bodies of the message requests, in order.
  [[nodiscard]] std::vector<nlohmann::json> messages() const {
    std::vector<nlohmann::json> bodies;
    for (const auto& request : requests()) {
      if (request.target.ends_with("/message"))
        bodies.push_back(nlohmann::json::parse(request.body));
    }
    return bodies;
  }

  static std::string kind_of(const http::testing::ReceivedRequest& request) {
    const auto& target = request.target;
    if (target.ends_with("/v2/voice/join")) return "join";
    if (target.ends_with("/events")) return "events";
    if (target.ends_with("/close")) return "close";
    const auto body = nlohmann::json::parse(request.body);
    return body.at("target").get<std::string>() + " " +
           body.at("body").at("request").get<std::string>();
  }

 private:
  struct Script {
    std::mutex mutex;
    std::map<std::string, std::deque<http::testing::TestReply>> replies;

    http::testing::TestReply answer(const http::testing::ReceivedRequest& request) {
      auto kind = kind_of(request);
      const auto space = kind.find(' ');
      const auto endpoint = space == std::string::npos ? kind : kind.substr(space + 1);
      {
        std::lock_guard lock(mutex);
        auto& queued = replies[endpoint];
        if (!queued.empty()) {
          auto reply = queued.front();
          queued.pop_front();
          return reply;
        }
      }
      if (endpoint == "join") {
        return json_reply({{"ticket", kTicket},
                           {"room_id", 1234},
                           {"publisher_handle", kPublisherHandle},
                           {"subscriber_handle", kSubscriberHandle},
                           {"feed_id", kOwnFeed}});
      }
      if (endpoint == "events") return held();
      if (endpoint == "joinandconfigure") {
        return json_reply({{"janus", "event"},
                           {"sender", kPublisherHandle},
                           {"jsep", {{"type", "answer"}, {"sdp", "v=0\r\nanswer\r\n"}}}});
      }
      return json_reply(nlohmann::json::object());
    }
  };

  std::shared_ptr<Script> script_;
  http::testing::TestServer server_;
};

}  // namespace qm::voice::testing
