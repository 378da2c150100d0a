/*
 * Test helpers for the client's network worker. DevServer runs the reference server on its own
 * io_context thread, and keeps its store and Api across stop() and start(). ScriptedServer answers
 * a TestServer's requests from a map keyed by "METHOD target", with built-in login, channel and
 * event replies. Recorder turns each UiUpdates call into a text line and wakes tests waiting on
 * those lines. WorkerClient spawns one network worker on the runtime and feeds it through a
 * bounded command queue and a volume watch. post_messages and voice_roster run a session of their
 * own on the runtime and block the test thread until it ends.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>
#include <utility>

namespace qm::client::network::testing {

using namespace std::chrono_literals;

// Long enough for any loopback exchange, even under the sanitizers on a busy machine.
constexpr auto kHangGuard = 30s;

// The clock of the clients' HTTP time-outs. A worker's event poll may still be finishing on the
// runtime when its WorkerClient is gone, so the clock lives as long as the process.
const runtime::SteadyClock kRealTime;

DevServer::DevServer(std::optional<devserver::TlsFiles> tls,
                     std::optional<devserver::VoiceOptions> voice,
                     std::vector<std::string> admin_ids)
    : tls_(std::move(tls)),
      voice_(std::move(voice)),
      admin_ids_(std::move(admin_ids)),
      store_(devserver::Store::open(":memory:").value()) {
  start();
}

DevServer::~DevServer() { stop(); }

void DevServer::start() {
  // Each start gets a new io_context, because stop() resets the old one once its run() has
  // returned.
  io_ = std::make_unique<boost::asio::io_context>();
  devserver::ServerOptions options;
  // port_ is still 0 on the first start, so the bind chooses the port; a restart binds the port it
  // got then.
  options.port = port_;
  options.tls = tls_;
  options.voice = voice_;
  server_ = std::move(devserver::Server::bind(*io_, options).value());
  // The port is kept so that the next start() binds the same port again.
  port_ = server_->port();
  origin_ = server_->origin();
  // The Api is built only once, so it keeps the store and the origin and admin settings of the
  // first start.
  if (!api_) {
    api_.emplace(store_, devserver::Settings{.origin = origin_, .admin_ids = admin_ids_},
                 [] { return std::chrono::system_clock::now(); });
  }
  server_->serve(*api_);
  // The thread takes a raw pointer, which holds because stop() joins the thread before it resets
  // io_.
  thread_ = std::thread([io = io_.get()] { io->run(); });
}

void DevServer::stop() {
  // A second stop(), or the destructor after an explicit stop(), does nothing.
  if (!thread_.joinable()) return;
  // server->stop() is posted so that it runs on the io thread, next to the server's own handlers;
  // the join below then waits for run() to return.
  boost::asio::post(*io_, [server = server_.get()] { server->stop(); });
  thread_.join();
  // The server is destroyed before the io_context it was bound to.
  server_.reset();
  io_.reset();
}

ScriptedServer::ScriptedServer()
    : server_([this](const http::testing::ReceivedRequest& request) { return answer(request); }) {}

void ScriptedServer::set_account(std::string account_id) {
  std::lock_guard lock(mutex_);
  account_id_ = std::move(account_id);
}

void ScriptedServer::set_reply(const std::string& request, http::testing::TestReply reply) {
  std::lock_guard lock(mutex_);
  replies_[request] = std::move(reply);
}

void ScriptedServer::hang_up_after_every_reply() {
  std::lock_guard lock(mutex_);
  hang_up_ = true;
}

std::size_t ScriptedServer::count(const std::string& request) const {
  const auto requests = server_.requests();
  return static_cast<std::size_t>(std::count_if(
      requests.begin(), requests.end(),
      [&](const auto& received) { return received.method + " " + received.target == request; }));
}

http::testing::TestReply ScriptedServer::answer(const http::testing::ReceivedRequest& request) {
  std::lock_guard lock(mutex_);
  // A reply scripted with hang_up keeps it whether or not hang_up_after_every_reply() was called.
  auto reply = scripted_answer(request);
  // /v1/auth/ requests never get the forced hang-up, so a client can still log in.
  reply.hang_up = reply.hang_up || (hang_up_ && !request.target.starts_with("/v1/auth/"));
  return reply;
}

http::testing::TestReply ScriptedServer::scripted_answer(
    const http::testing::ReceivedRequest& request) const {
  using http::testing::TestReply;
  const std::string key = request.method + " " + request.target;
  // Scripted replies come before the built-in ones, so a test can even replace the login replies.
  if (auto scripted = replies_.find(key); scripted != replies_.end()) return scripted->second;
  if (key == "POST /v1/auth/challenge") {
    return TestReply{.body = R"({"challenge_id":"c","nonce":")" + std::string(64, '1') +
                             R"(","origin":")" + server_.origin() + R"("})"};
  }
  if (key == "POST /v1/auth/prove") {
    // The user id is whatever set_account() stored last, and it is empty until that call.
    return TestReply{.body = R"({"token":"t","user":{"id":")" + account_id_ +
                             R"(","is_admin":false}})"};
  }
  if (key == "GET /v1/channels") return TestReply{.body = R"({"channels":[]})"};
  // The prefix match also holds requests whose target adds a query string.
  if (request.target.starts_with("/v1/events")) return TestReply{.never_answer = true};
  return TestReply{.body = R"({"ok":true})"};
}

void Recorder::add(std::string line) {
  std::function<void()> action;
  {
    std::lock_guard lock(mutex_);
    // The action is taken out under the lock and cleared, so it fires once, for the first matching
    // line.
    if (action_ && action_line_ == line) action = std::exchange(action_, nullptr);
    lines_.push_back(std::move(line));
  }
  // Waiters are woken before the action runs, and outside the lock.
  changed_.notify_all();
  // The action runs with the lock released, so it may call Recorder methods without a deadlock.
  if (action) action();
}

void Recorder::on_line(std::string line, std::function<void()> action) {
  std::lock_guard lock(mutex_);
  action_line_ = std::move(line);
  action_ = std::move(action);
}

void Recorder::apply_snapshot(WorkspaceSnapshot snapshot) {
  {
    std::lock_guard lock(mutex_);
    snapshots_.push_back(std::move(snapshot));
    // The "snapshot" line lets tests wait for snapshots with wait_for() and count them, just as
    // they do for other lines.
    lines_.push_back("snapshot");
  }
  changed_.notify_all();
}

void Recorder::show_microphone_level(float level) {
  {
    std::lock_guard lock(mutex_);
    levels_.push_back(level);
  }
  // The cast truncates toward zero: a level of 0.456 is shown as "level 45".
  add("level " + std::to_string(static_cast<int>(level * 100)));
}

std::vector<float> Recorder::levels() const {
  std::lock_guard lock(mutex_);
  return levels_;
}

std::vector<std::string> Recorder::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t Recorder::count(const std::string& line) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
}

std::optional<WorkspaceSnapshot> Recorder::last_snapshot() const {
  std::lock_guard lock(mutex_);
  if (snapshots_.empty()) return std::nullopt;
  return snapshots_.back();
}

bool Recorder::wait_for(const std::string& line, std::size_t times) {
  std::unique_lock lock(mutex_);
  // Earlier occurrences count too, so callers that want a new one pass the current count plus one.
  const bool seen = changed_.wait_for(lock, kHangGuard, [&] {
    return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line)) >= times;
  });
  if (!seen) {
    std::string shown;
    for (const auto& l : lines_) shown += "\n  " + l;
    ADD_FAILURE() << "never shown: " << line << " (x" << times << "); shown:" << shown;
  }
  return seen;
}

std::optional<WorkspaceSnapshot> Recorder::wait_for_snapshot(
    const std::function<bool(const WorkspaceSnapshot&)>& check) {
  std::unique_lock lock(mutex_);
  std::optional<WorkspaceSnapshot> found;
  changed_.wait_for(lock, kHangGuard, [&] {
    // Newest first, so the latest matching snapshot is the one returned.
    for (auto it = snapshots_.rbegin(); it != snapshots_.rend(); ++it) {
      if (check(*it)) {
        found = *it;
        return true;
      }
    }
    return false;
  });
  if (!found) ADD_FAILURE() << "no matching snapshot among " << snapshots_.size();
  return found;
}

std::optional<std::string> Recorder::last_with_prefix(const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
    // With prefix "status: ", the line "status: Готово" yields "Готово".
    if (it->starts_with(prefix)) return it->substr(prefix.size());
  }
  return std::nullopt;
}

WorkerClient::WorkerClient(runtime::Runtime& runtime, const runtime::Clock& clock,
                           std::string server_url, std::string nickname, ScriptedServer* scripted)
    : WorkerClient(runtime, clock, std::move(server_url), std::move(nickname), scripted, {},
                   nullptr) {}

WorkerClient::WorkerClient(runtime::Runtime& runtime, const runtime::Clock& clock,
                           std::string server_url, std::string nickname, VoiceEnvironment voice,
                           std::shared_ptr<const std::atomic<bool>> window_hidden)
    : WorkerClient(runtime, clock, std::move(server_url), std::move(nickname), nullptr,
                   std::move(voice), std::move(window_hidden)) {}

WorkerClient::WorkerClient(runtime::Runtime& runtime, const runtime::Clock& clock,
                           std::string server_url, std::string nickname, ScriptedServer* scripted,
                           VoiceEnvironment voice,
                           std::shared_ptr<const std::atomic<bool>> window_hidden)
    : identity_(std::make_shared<const identity::Identity>(identity::Identity::generate())),
      ui_(std::make_shared<Recorder>()) {
  // The account is set before the worker is spawned, so the scripted login already answers with
  // this identity's id.
  if (scripted) scripted->set_account(identity_->account_id());
  auto queue = runtime::make_bounded_queue<WorkerCommand>(kCommandQueueCapacity);
  auto watch = runtime::make_watch(VolumeSettings{});
  commands_.emplace(std::move(queue.sender));
  volumes_.emplace(std::move(watch.sender));
  WorkerSetup setup{std::move(server_url),
                    std::move(nickname),
                    std::nullopt,
                    std::nullopt,
                    identity_,
                    ui_,
                    std::move(queue.receiver),
                    std::move(watch.receiver),
                    std::move(window_hidden)};
  ConnectionSettings connection;
  // HTTP time-outs use real time while the worker's waits use `clock`, so a test clock cannot
  // expire a loopback request.
  connection.clock = &kRealTime;
  task_.emplace(runtime.spawn(run_network_worker(
      std::move(setup),
      WorkerEnvironment{runtime.handle(), &clock, connection, std::move(voice)})));
}

WorkerClient::~WorkerClient() {
  // Only an unfinished task is aborted, and a wait that outlasts the guard is ignored.
  if (task_ && !task_->is_finished()) {
    task_->abort();
    static_cast<void>(task_->wait_for(kHangGuard));
  }
}

void WorkerClient::send(WorkerCommand command) {
  // try_send fails the test at once when the queue is full, where a blocking send would hang it.
  ASSERT_TRUE(commands_->try_send(std::move(command)));
}

void WorkerClient::publish_volumes(VolumeSettings volumes) { volumes_->send(std::move(volumes)); }

void WorkerClient::send_message(const std::string& text) {
  auto in_flight = std::make_shared<std::atomic<bool>>(true);
  // The count is taken first, so sending a text that was already sent waits for the new clear_sent
  // line.
  const auto before = ui_->count("clear_sent: " + text);
  send(SendMessage{in_flight, text});
  ui_->wait_for("clear_sent: " + text, before + 1);
}

void WorkerClient::shut_down() {
  send(Shutdown{});
  EXPECT_TRUE(task_->wait_for(kHangGuard));
}

namespace {

boost::asio::awaitable<bool> post_in_own_session(const runtime::Clock& clock,
                                                 std::string server_url,
                                                 std::shared_ptr<const identity::Identity> identity,
                                                 std::string channel_id, int count) {
  ConnectionSettings connection;
  connection.clock = &clock;
  // The login uses a session of its own, separate from any worker.
  auto session = co_await connect_and_login(connection, server_url, "Алиса", identity);
  // A failed login, or any failed post below, ends the coroutine with false; later posts are not
  // sent.
  if (!session) co_return false;
  session->current_channel_id = std::move(channel_id);
  for (int i = 0; i < count; ++i) {
    // Each post gets its own client_id: "seed0", "seed1" and so on.
    const nlohmann::json body{{"body", "сообщение " + std::to_string(i)},
                              {"client_id", "seed" + std::to_string(i)}};
    auto request =
        session_request(*session, http::Method::post, channel_path(*session) + "/messages",
                        readers::compact_json(body));
    auto posted = co_await send_request<readers::JsonValue>(*session->client, std::move(request));
    if (!posted) co_return false;
  }
  co_return true;
}

boost::asio::awaitable<std::optional<std::vector<VoiceMember>>> roster_in_own_session(
    const runtime::Clock& clock, std::string server_url,
    std::shared_ptr<const identity::Identity> identity, std::string nickname,
    std::string channel_id) {
  ConnectionSettings connection;
  connection.clock = &clock;
  auto session = co_await connect_and_login(connection, server_url, nickname, identity);
  if (!session) co_return std::nullopt;
  auto request = session_request(*session, http::Method::get,
                                 "/v2/channels/" + path_segment(channel_id) + "/voice");
  auto roster = co_await send_request<VoiceMembers>(*session->client, std::move(request));
  if (!roster) co_return std::nullopt;
  co_return std::move(roster->members);
}

}  // namespace

void post_messages(runtime::Runtime& runtime, const std::string& server_url,
                   std::shared_ptr<const identity::Identity> identity,
                   const std::string& channel_id, int count) {
  auto task = runtime.spawn(
      post_in_own_session(kRealTime, server_url, std::move(identity), channel_id, count));
  // The test thread blocks until the coroutine ends or the hang guard passes.
  ASSERT_TRUE(task.wait_for(kHangGuard));
  auto posted = task.join_event().poll();
  // Every layer of the polled result is checked before the coroutine's own bool.
  ASSERT_TRUE(posted && *posted && **posted);
}

std::vector<VoiceMember> voice_roster(runtime::Runtime& runtime, const std::string& server_url,
                                      std::shared_ptr<const identity::Identity> identity,
                                      const std::string& nickname, const std::string& channel_id) {
  auto task = runtime.spawn(
      roster_in_own_session(kRealTime, server_url, std::move(identity), nickname, channel_id));
  EXPECT_TRUE(task.wait_for(kHangGuard));
  auto roster = task.join_event().poll();
  const bool read = roster && *roster && **roster;
  EXPECT_TRUE(read) << "the server's voice roster could not be read";
  // When the roster cannot be read, the caller gets an empty list and the test has already been
  // marked failed.
  return read ? ***roster : std::vector<VoiceMember>{};
}

}  // namespace qm::client::network::testing
