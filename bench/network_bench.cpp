// Login by signed challenge plus the first workspace load (channel list, 100 messages, members,
// voice roster) against the reference server on loopback, as the worker does after start-up.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>

#include "client/src/network/login.h"
#include "client/src/network/ui_updates.h"
#include "client/src/network/workspace.h"
#include "devserver/api.h"
#include "devserver/server.h"
#include "devserver/store.h"
#include "runtime/runtime.h"

namespace {

using namespace qm::client::network;
using namespace std::chrono_literals;

// Ignores every UI notification. apply_snapshot touches the message count only so that the loaded
// snapshot counts as used and the load is not optimised away.
class IgnoredUpdates final : public UiUpdates {
 public:
  void post_status(std::string) override {}
  void clear_busy() override {}
  void apply_snapshot(WorkspaceSnapshot snapshot) override {
    benchmark::DoNotOptimize(snapshot.messages.size());
  }
  void refresh_roster_volumes(std::map<std::string, std::uint16_t>) override {}
  void show_connecting() override {}
  void show_connection_lost() override {}
  void show_offline() override {}
  void show_voice_stopped() override {}
  void reset_voice_flags() override {}
  void show_voice_retry(std::optional<std::int64_t>) override {}
  void show_voice_join_requested() override {}
  void show_voice_off() override {}
  void show_voice_left() override {}
  void show_voice_connecting() override {}
  void show_voice_connected() override {}
  void show_devices_applied() override {}
  void show_microphone_level(float) override {}
  void show_voice_link_state(bool) override {}
  void show_microphone_muted(bool) override {}
  void mark_microphone_muted() override {}
  void show_sound_off(bool) override {}
  void clear_sent_message(std::string) override {}
  void show_invite_link(std::string) override {}
  void clear_invite_link() override {}
  void finish_redeem(bool) override {}
  void fail_redeem() override {}
};

// The reference server with an in-memory database, on its own thread.
class Server {
 public:
  // api_ is optional so that it can be built after bind, once the server's origin is known. The
  // member order (io_, store_, api_, server_) means the Api and server are destroyed before the
  // store and io_context they use.
  Server() : store_(qm::devserver::Store::open(":memory:").value()) {
    server_ = std::move(qm::devserver::Server::bind(io_, {}).value());
    api_.emplace(store_, qm::devserver::Settings{.origin = server_->origin()},
                 [] { return std::chrono::system_clock::now(); });
    server_->serve(*api_);
    thread_ = std::thread([this] { io_.run(); });
  }
  // stop runs on the server's own io thread through post. Once the server stops, run() returns and
  // the join completes; the destructor would block if the server kept working.
  ~Server() {
    boost::asio::post(io_, [this] { server_->stop(); });
    thread_.join();
  }
  [[nodiscard]] std::string origin() const { return server_->origin(); }

 private:
  boost::asio::io_context io_;
  qm::devserver::Store store_;
  std::optional<qm::devserver::Api> api_;
  std::unique_ptr<qm::devserver::Server> server_;
  std::thread thread_;
};

// Spawns the coroutine on the runtime and blocks the calling thread up to 30 s, throwing if the
// task has not finished; otherwise it unwraps and returns the task's result.
template <class T>
T run(qm::runtime::Runtime& runtime, boost::asio::awaitable<T> work) {
  auto task = runtime.spawn(std::move(work));
  if (!task.wait_for(30s)) throw std::runtime_error("the server did not answer");
  return task.join_event().poll().value().value();
}

// A channel with 100 messages owned by `identity`, so the measured load reads a full page.
boost::asio::awaitable<void> fill_workspace(
    ConnectionSettings settings, std::string server_url,
    std::shared_ptr<const qm::identity::Identity> identity) {
  // Setup as the same identity that later logs in, so the measured load finds this channel and its
  // messages.
  auto session = co_await connect_and_login(settings, server_url, "Замер", identity);
  if (!session) throw std::runtime_error(session.error().message);
  auto create = session_request(*session, qm::http::Method::post, "/v1/channels",
                                qm::readers::compact_json(nlohmann::json{{"name", "Замер"}}));
  auto channel = co_await send_request<Channel>(*session->client, std::move(create));
  if (!channel) throw std::runtime_error(channel.error().message);
  // channel_path builds the message URL from current_channel_id, so this must be set before the
  // posts.
  session->current_channel_id = channel->id;
  // Posts 100 messages, each with a distinct client_id from bench0 to bench99; any refusal throws
  // with the server's message.
  for (int i = 0; i < 100; ++i) {
    auto post = session_request(
        *session, qm::http::Method::post, channel_path(*session) + "/messages",
        qm::readers::compact_json(nlohmann::json{{"body", "сообщение " + std::to_string(i)},
                                                 {"client_id", "bench" + std::to_string(i)}}));
    auto posted = co_await send_request<qm::readers::JsonValue>(*session->client, std::move(post));
    if (!posted) throw std::runtime_error(posted.error().message);
  }
}

boost::asio::awaitable<bool> login_and_load(ConnectionSettings settings, std::string server_url,
                                            std::shared_ptr<const qm::identity::Identity> identity,
                                            UiUpdates& ui) {
  // A failed login yields false without loading. Otherwise the result is whether load_workspace
  // succeeded, and its snapshot goes to `ui`.
  auto session = co_await connect_and_login(settings, server_url, "Замер", identity);
  if (!session) co_return false;
  auto loaded = co_await load_workspace(*session, ui, {});
  co_return loaded.has_value();
}

// The server, runtime, clock, identity and 100-message channel are prepared once, outside the
// timed loop. Each iteration is then a fresh login plus a full first load against the same data.
void BM_LoginAndFirstLoad(benchmark::State& state) {
  Server server;
  auto runtime = qm::runtime::Runtime::create().value();
  qm::runtime::SteadyClock clock;
  ConnectionSettings settings;
  settings.clock = &clock;
  auto identity =
      std::make_shared<const qm::identity::Identity>(qm::identity::Identity::generate());
  run(runtime, fill_workspace(settings, server.origin(), identity));
  IgnoredUpdates ui;
  for (auto _ : state) {
    // A failed iteration stops the benchmark with an error rather than timing a partial run.
    if (!run(runtime, login_and_load(settings, server.origin(), identity, ui))) {
      state.SkipWithError("login or load failed");
      break;
    }
  }
}
// Runs five repetitions and prints only their aggregates, as single loopback runs vary.
BENCHMARK(BM_LoginAndFirstLoad)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

}  // namespace
