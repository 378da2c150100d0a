#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/src/network/ui_updates.h"
#include "client/src/network/worker.h"
#include "devserver/api.h"
#include "devserver/server.h"
#include "devserver/store.h"
#include "http/testing/test_server.h"
#include "identity/identity.h"
#include "runtime/runtime.h"

namespace qm::client::network::testing {

// The reference server on its own thread and a free loopback port. The database survives
// stop() and start(), so a restarted server still knows its accounts.
class DevServer {
 public:
  // With `voice`, the voice endpoints are relayed to that Janus; without, they answer 503.
  // The accounts of `admin_ids` are its administrators.
  explicit DevServer(std::optional<devserver::TlsFiles> tls = std::nullopt,
                     std::optional<devserver::VoiceOptions> voice = std::nullopt,
                     std::vector<std::string> admin_ids = {});
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;
  ~DevServer();

  void stop();
  // Serves again on the same port.
  void start();

  [[nodiscard]] const std::string& origin() const { return origin_; }
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  std::optional<devserver::TlsFiles> tls_;
  std::optional<devserver::VoiceOptions> voice_;
  std::vector<std::string> admin_ids_;
  devserver::Store store_;
  std::optional<devserver::Api> api_;
  std::unique_ptr<boost::asio::io_context> io_;
  std::unique_ptr<devserver::Server> server_;
  std::thread thread_;
  std::uint16_t port_ = 0;
  std::string origin_;
};

// A stand-in server: logs anyone in (as the account set by the client under test), has no
// channels, holds event polls forever, and answers other requests with what the test set for
// "METHOD target", else 200 with {"ok":true}. Counts the requests it got by "METHOD target".
class ScriptedServer {
 public:
  ScriptedServer();

  void set_account(std::string account_id);
  void set_reply(const std::string& request, http::testing::TestReply reply);
  // Every answer but the login's promises keep-alive and then closes its connection, so that
  // the client's next request finds its idle connection closed.
  void hang_up_after_every_reply();
  [[nodiscard]] std::size_t count(const std::string& request) const;
  [[nodiscard]] std::vector<http::testing::ReceivedRequest> requests() const {
    return server_.requests();
  }
  [[nodiscard]] std::string origin() const { return server_.origin(); }

 private:
  http::testing::TestReply answer(const http::testing::ReceivedRequest& request);
  // Called with mutex_ held.
  http::testing::TestReply scripted_answer(const http::testing::ReceivedRequest& request) const;

  mutable std::mutex mutex_;
  std::string account_id_;
  std::map<std::string, http::testing::TestReply> replies_;
  bool hang_up_ = false;
  http::testing::TestServer server_;
};

// Keeps what the worker showed, as lines ("status: Готово", "offline", "snapshot", …) and the
// snapshots themselves, and lets a test wait for them.
class Recorder final : public UiUpdates {
 public:
  void post_status(std::string text) override { add("status: " + text); }
  void clear_busy() override { add("clear_busy"); }
  void apply_snapshot(WorkspaceSnapshot snapshot) override;
  void refresh_roster_volumes(std::map<std::string, std::uint16_t>) override {
    add("roster_volumes");
  }
  void show_connecting() override { add("connecting"); }
  void show_connection_lost() override { add("connection_lost"); }
  void show_offline() override { add("offline"); }
  void show_voice_stopped() override { add("voice_stopped"); }
  void reset_voice_flags() override { add("reset_voice_flags"); }
  void show_voice_retry(std::optional<std::int64_t> delay_seconds) override {
    add(delay_seconds ? "voice_retry " + std::to_string(*delay_seconds) : "voice_off");
  }
  void show_voice_join_requested() override { add("voice_join_requested"); }
  void show_voice_off() override { add("voice_off_shown"); }
  void show_voice_left() override { add("voice_left"); }
  void show_voice_connecting() override { add("voice_connecting"); }
  void show_voice_connected() override { add("voice_connected"); }
  void show_devices_applied() override { add("devices_applied"); }
  void show_microphone_level(float level) override;
  void show_voice_link_state(bool interrupted) override {
    add(interrupted ? "link interrupted" : "link restored");
  }
  void show_microphone_muted(bool muted) override {
    add(muted ? "microphone_muted on" : "microphone_muted off");
  }
  void mark_microphone_muted() override { add("mark_microphone_muted"); }
  void show_sound_off(bool off) override { add(off ? "sound_off on" : "sound_off off"); }
  void clear_sent_message(std::string sent) override { add("clear_sent: " + sent); }
  void show_invite_link(std::string link) override { add("invite_link: " + link); }
  void clear_invite_link() override { add("clear_invite_link"); }
  void finish_redeem(bool reloaded) override {
    add(reloaded ? "finish_redeem ok" : "finish_redeem failed");
  }
  void fail_redeem() override { add("fail_redeem"); }

  [[nodiscard]] std::vector<std::string> lines() const;
  [[nodiscard]] std::size_t count(const std::string& line) const;
  [[nodiscard]] std::optional<WorkspaceSnapshot> last_snapshot() const;
  // Every microphone level shown, exactly; the lines round them to whole percent.
  [[nodiscard]] std::vector<float> levels() const;
  // Waits until `line` has been shown `times` times in all; false (and a test failure) when it
  // does not come: a guard against a hang, not a measurement.
  bool wait_for(const std::string& line, std::size_t times = 1);
  // Waits for a snapshot that satisfies `check`.
  std::optional<WorkspaceSnapshot> wait_for_snapshot(
      const std::function<bool(const WorkspaceSnapshot&)>& check);
  // The value of the last line that starts with `prefix`, without the prefix.
  [[nodiscard]] std::optional<std::string> last_with_prefix(const std::string& prefix) const;
  // Runs `action` once, on the worker's thread, right after the worker next shows `line`: the
  // worker goes on only when it returns.
  void on_line(std::string line, std::function<void()> action);

 private:
  void add(std::string line);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::vector<WorkspaceSnapshot> snapshots_;
  std::vector<float> levels_;
  std::string action_line_;
  std::function<void()> action_;
};

// One client: a worker task with its own identity, command queue and recorder. The worker's
// waits run on `clock`; its HTTP time-outs on real time, which loopback requests never reach.
class WorkerClient {
 public:
  // With a scripted server, the client's account is the one the server signs in.
  WorkerClient(runtime::Runtime& runtime, const runtime::Clock& clock, std::string server_url,
               std::string nickname, ScriptedServer* scripted = nullptr);
  // With voice: the rooms are built from `voice`, and levels are skipped while `window_hidden`.
  WorkerClient(runtime::Runtime& runtime, const runtime::Clock& clock, std::string server_url,
               std::string nickname, VoiceEnvironment voice,
               std::shared_ptr<const std::atomic<bool>> window_hidden);
  WorkerClient(const WorkerClient&) = delete;
  WorkerClient& operator=(const WorkerClient&) = delete;
  ~WorkerClient();

  void send(WorkerCommand command);
  // As the volume handlers publish a change.
  void publish_volumes(VolumeSettings volumes);
  // Sends a message and waits until the worker has handled it.
  void send_message(const std::string& text);
  // Sends Shutdown and waits for the worker to end.
  void shut_down();

  [[nodiscard]] Recorder& ui() { return *ui_; }
  [[nodiscard]] const identity::Identity& identity() const { return *identity_; }
  [[nodiscard]] const std::shared_ptr<const identity::Identity>& shared_identity() const {
    return identity_;
  }

 private:
  std::shared_ptr<const identity::Identity> identity_;
  std::shared_ptr<Recorder> ui_;
  std::optional<runtime::QueueSender<WorkerCommand>> commands_;
  std::optional<runtime::WatchSender<VolumeSettings>> volumes_;
  std::optional<runtime::JoinHandle<void>> task_;

  WorkerClient(runtime::Runtime& runtime, const runtime::Clock& clock, std::string server_url,
               std::string nickname, ScriptedServer* scripted, VoiceEnvironment voice,
               std::shared_ptr<const std::atomic<bool>> window_hidden);
};

// Posts "сообщение 0" … "сообщение {count - 1}" into the channel as `identity`, through a
// session of its own: quicker than a worker, which reloads after every message.
void post_messages(runtime::Runtime& runtime, const std::string& server_url,
                   std::shared_ptr<const identity::Identity> identity,
                   const std::string& channel_id, int count);

// The channel's voice roster as the server lists it, asked through a session of its own as
// `identity`, a member of the channel, under `nickname`.
[[nodiscard]] std::vector<VoiceMember> voice_roster(
    runtime::Runtime& runtime, const std::string& server_url,
    std::shared_ptr<const identity::Identity> identity, const std::string& nickname,
    const std::string& channel_id);

}  // namespace qm::client::network::testing
