#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#include "devserver/api.h"
#include "devserver/server.h"
#include "devserver/store.h"
#include "test_support.h"

// Janus and the reference server for the tests that need a media server. They run in the
// network namespace of the netns-run wrapper: Janus's HTTP API on 127.0.0.1:8088, its ICE
// candidates and the clients' on 127.0.0.2.
namespace qm::devserver::testing {

// Where clients gather their candidates, so that Janus can reach them.
inline constexpr std::string_view kClientAddress = "127.0.0.2";

// One Janus process with only the VideoRoom and the HTTP transport, configured in a temporary
// folder that it removes again.
class JanusProcess {
 public:
  JanusProcess();
  JanusProcess(const JanusProcess&) = delete;
  JanusProcess& operator=(const JanusProcess&) = delete;
  ~JanusProcess();

  // Starts Janus and returns once its API answers; throws with what it was doing and the end of
  // its log when three starts in a row do not answer within 5 s.
  void start();
  // SIGTERM, then SIGKILL after 3 s.
  void stop();
  void kill_now();

  [[nodiscard]] std::string url() const { return "http://127.0.0.1:8088/janus"; }
  [[nodiscard]] const std::string& admin_key() const noexcept { return admin_key_; }

  // Janus's own view of a room, asked on a session of the fixture's: the feed id and display
  // name of every publisher that joined it, or nullopt when Janus does not know the room.
  [[nodiscard]] std::optional<std::map<std::uint64_t, std::string>> participants(
      std::uint64_t room);

 private:
  // One start: true once the API answers within `patience`, false with the process still up.
  bool launch_and_wait(std::chrono::seconds patience);

  std::filesystem::path folder_;
  std::string admin_key_;
  pid_t pid_ = -1;
};

struct HttpReply {
  unsigned status = 0;
  nlohmann::json body;  // null when the body is not JSON
};

// One blocking request to 127.0.0.1:`port`.
HttpReply http_request(std::uint16_t port, std::string_view method, std::string_view target,
                       std::string_view token = {}, const nlohmann::json& body = nullptr,
                       std::string_view raw_body = {});
// Logs in to the server on 127.0.0.1:`port` through challenge and proof; gives the bearer token.
std::string login(std::uint16_t port, const Identity& identity, std::string_view nickname);

// The reference server on 127.0.0.1 with an in-memory store, serving on a thread of its own.
class RunningServer {
 public:
  explicit RunningServer(ServerOptions options);
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;
  ~RunningServer();

  [[nodiscard]] std::uint16_t port() const noexcept { return port_; }

  HttpReply request(std::string_view method, std::string_view target, std::string_view token = {},
                    const nlohmann::json& body = nullptr) const {
    return http_request(port_, method, target, token, body);
  }
  // Logs in through challenge and proof; gives the bearer token.
  std::string login(const Identity& identity, std::string_view nickname = "Тестер") const {
    return testing::login(port_, identity, nickname);
  }

 private:
  boost::asio::io_context io_{1};
  std::unique_ptr<Store> store_;
  std::unique_ptr<Api> api_;
  std::unique_ptr<Server> server_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace qm::devserver::testing
