#include "client/src/network/worker.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "client/src/network/workspace.h"
#include "readers/hex.h"
#include "readers/text.h"
#include "runtime/select.h"

namespace qm::client::network {
namespace {

using nlohmann::json;
using Clock = runtime::Clock;

constexpr std::string_view kLoggedInText =
    "Подключение защищено. Можно создавать каналы и приглашать друзей.";
constexpr std::string_view kDoneText = "Готово";
constexpr std::string_view kInviteCreatedText =
    "Приглашение создано. Скопируй ссылку и отправь другу.";
constexpr std::string_view kFeedEndedText = "Соединение прервано";
constexpr std::string_view kInvitePrefix = "quillmoor://invite/";

// A failure after which the session cannot be trusted: no answer, a refused session, or a
// server that is overloaded or broken.
bool is_connection_level(std::uint16_t status) {
  return status == 0 || status == 401 || status == 429 || (status >= 500 && status <= 599);
}

std::string redeem_failure_text(const ApiError& error) {
  switch (error.status) {
    case 400:
      return "Не удалось вступить по этому приглашению. Проверь полноту ссылки и ограничения "
             "канала.";
    case 404:
      return "Приглашение не найдено. Попроси друга создать новую ссылку.";
    case 410:
      return "Приглашение истекло, отозвано или все входы использованы. Попроси друга создать "
             "новую ссылку.";
    default:
      return error.message;
  }
}

// The invite code of a pasted link or a bare code.
std::string invite_token(std::string_view invite) {
  std::string_view token = readers::trim_white_space(invite);
  while (token.starts_with(kInvitePrefix)) token.remove_prefix(kInvitePrefix.size());
  while (token.ends_with('/')) token.remove_suffix(1);
  return std::string(token);
}

std::string new_client_id() {
  std::array<std::uint8_t, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // The system random source failing is not something this program can recover from.
    std::abort();
  }
  return readers::to_hex(bytes);
}

// The message last sent without a confirmed success: resending the same text into the same
// channel reuses its client id, so the server can recognise the repeat.
struct LastSend {
  std::string channel_id;
  std::string body;
  std::string client_id;
};

// The request of a server command other than RevokeAllInvites. For SendMessage it also picks
// the client id and records the send. Built outside any coroutine: g++ 12 mishandles string
// literals inside a co_await expression.
http::Request command_request(WorkerCommand& command, const ServerSession& session,
                              std::optional<LastSend>& last_send) {
  const std::string channel = channel_path(session);
  if (auto* send = std::get_if<SendMessage>(&command)) {
    const bool resend = last_send && last_send->channel_id == session.current_channel_id &&
                        last_send->body == send->body;
    if (!resend) last_send = LastSend{session.current_channel_id, send->body, new_client_id()};
    auto request = session_request(
        session, http::Method::post, channel + "/messages",
        readers::compact_json(json{{"body", send->body}, {"client_id", last_send->client_id}}));
    // The server keeps one message per client id, so a second copy cannot post it twice.
    request.repeatable = true;
    return request;
  }
  if (auto* create = std::get_if<CreateChannel>(&command)) {
    return session_request(session, http::Method::post, "/v1/channels",
                           readers::compact_json(json{{"name", create->name}}));
  }
  if (auto* invite = std::get_if<CreateInvite>(&command)) {
    return session_request(session, http::Method::post, channel + "/invites",
                           readers::compact_json(json{{"max_uses", invite->max_uses}}));
  }
  if (auto* redeem = std::get_if<RedeemInvite>(&command)) {
    return session_request(session, http::Method::post, "/v1/invites/redeem",
                           readers::compact_json(json{{"token", invite_token(redeem->invite)}}));
  }
  if (auto* remove = std::get_if<RemoveMember>(&command)) {
    return session_request(
        session, http::Method::del,
        channel_path(remove->channel_id) + "/members/" + path_segment(remove->member_id));
  }
  return session_request(session, http::Method::del,
                         channel_path(std::get<DeleteChannel>(command).channel_id));
}

// The channel a destructive command was raised for; none for the other commands.
const std::string* target_channel(const WorkerCommand& command) {
  if (const auto* remove = std::get_if<RemoveMember>(&command)) return &remove->channel_id;
  if (const auto* revoke = std::get_if<RevokeAllInvites>(&command)) return &revoke->channel_id;
  if (const auto* del = std::get_if<DeleteChannel>(&command)) return &del->channel_id;
  return nullptr;
}

class Worker {
 public:
  Worker(WorkerSetup setup, WorkerEnvironment environment)
      : server_url_(std::move(setup.server_url)),
        nickname_(std::move(setup.nickname)),
        identity_(std::move(setup.identity)),
        ui_(std::move(setup.ui)),
        commands_(std::move(setup.commands)),
        volume_watch_(std::move(setup.volumes)),
        runtime_(environment.runtime),
        clock_(*environment.clock),
        connection_(std::move(environment.connection)),
        voice_(VoiceControl::Setup{ui_, runtime_, &clock_, std::move(environment.voice),
                                   std::move(setup.window_hidden_flag),
                                   std::move(setup.input_device), std::move(setup.output_device)}) {
  }

  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  // Also when the worker's task is aborted: the long-poll it started must not outlive it.
  ~Worker() { stop_events(); }

  boost::asio::awaitable<void> run();

 private:
  enum class Next { keep_going, shut_down };
  using EventsOutcome = ApiResult<std::uint64_t>;

  void read_volumes();
  boost::asio::awaitable<Next> log_in();
  boost::asio::awaitable<Next> wait_to_log_in_again();
  void park(WorkerCommand command);
  void start_events();
  void stop_events();
  boost::asio::awaitable<Next> select_and_handle();
  boost::asio::awaitable<void> handle_events_outcome(runtime::Result<EventsOutcome> outcome);
  boost::asio::awaitable<void> handle_failure(ApiError error);

  boost::asio::awaitable<Next> execute(WorkerCommand command);
  boost::asio::awaitable<void> leave_session(std::optional<std::string> server_url,
                                             std::string nickname);
  boost::asio::awaitable<void> select_channel(std::string channel_id);
  boost::asio::awaitable<void> server_command(WorkerCommand command);
  boost::asio::awaitable<ApiResult<readers::JsonValue>> send_server_request(WorkerCommand& command);
  boost::asio::awaitable<ApiResult<readers::JsonValue>> revoke_all_invites(std::string channel_id);
  boost::asio::awaitable<void> log_out();
  boost::asio::awaitable<void> reload();

  // Handed over at start.
  std::string server_url_;
  std::string nickname_;
  std::shared_ptr<const identity::Identity> identity_;
  std::shared_ptr<UiUpdates> ui_;
  runtime::QueueReceiver<WorkerCommand> commands_;
  runtime::WatchReceiver<VolumeSettings> volume_watch_;
  runtime::RuntimeHandle runtime_;
  const Clock& clock_;
  ConnectionSettings connection_;

  VolumeSettings volumes_;
  bool volumes_changed_ = false;
  bool volume_watch_open_ = true;
  std::optional<ServerSession> session_;
  Clock::duration relogin_delay_ = kFirstReloginDelay;
  std::optional<WorkerCommand> parked_command_;
  std::optional<runtime::JoinHandle<EventsOutcome>> events_task_;
  Clock::time_point events_started_{};
  // After a feed reply that was not held or not usable, the next poll waits until then.
  std::optional<Clock::time_point> events_resume_at_;
  Clock::duration events_delay_ = kFirstReloginDelay;
  std::optional<LastSend> last_send_;
  runtime::Rotation rotation_;
  // Last: a live room it lets go still reaches the runtime and the clock.
  VoiceControl voice_;
};

boost::asio::awaitable<void> Worker::run() {
  volumes_ = volume_watch_.read();
  for (;;) {
    read_volumes();
    if (!session_) {
      if (co_await log_in() == Next::shut_down) break;
      if (!session_) continue;
    }
    co_await voice_.check_target(session_->current_channel_id);
    if (voice_.attempt_due() && !parked_command_ && commands_.empty()) {
      voice_.start_attempt(*session_, connection_, volumes_);
    }
    if (!events_task_ && (!events_resume_at_ || clock_.now() >= *events_resume_at_)) {
      start_events();
    }
    if (parked_command_) {
      auto command = std::move(*parked_command_);
      parked_command_.reset();
      if (co_await execute(std::move(command)) == Next::shut_down) break;
      continue;
    }
    if (co_await select_and_handle() == Next::shut_down) break;
  }

  // Shutdown: whether logged in or waiting to log in again.
  co_await voice_.stop();
  stop_events();
  if (session_) co_await log_out();
  session_.reset();
}

void Worker::read_volumes() {
  if (!volumes_changed_ && !(volume_watch_open_ && volume_watch_.has_changed())) return;
  volumes_changed_ = false;
  volumes_ = volume_watch_.read();
  voice_.apply_volumes(volumes_);
  ui_->refresh_roster_volumes(volumes_.user_volumes);
}

boost::asio::awaitable<Worker::Next> Worker::log_in() {
  stop_events();
  ui_->show_connecting();
  auto session = co_await connect_and_login(connection_, server_url_, nickname_, identity_);
  if (!session) {
    ui_->post_status(session.error().message);
    co_return co_await wait_to_log_in_again();
  }
  // After a lost connection the client returns to the channel whose voice room it was in.
  session->current_channel_id = voice_.retry().target.value_or(std::string());
  auto loaded = co_await load_workspace(*session, *ui_, volumes_.user_volumes);
  if (!loaded) {
    ui_->post_status(loaded.error().message);
    co_return co_await wait_to_log_in_again();
  }
  session_ = std::move(*session);
  relogin_delay_ = kFirstReloginDelay;
  events_resume_at_.reset();
  events_delay_ = kFirstReloginDelay;
  ui_->post_status(std::string(kLoggedInText));
  co_return Next::keep_going;
}

boost::asio::awaitable<Worker::Next> Worker::wait_to_log_in_again() {
  ui_->show_connection_lost();
  auto fired = co_await runtime::select(
      rotation_, clock_.deadline_event(clock_.now() + relogin_delay_), commands_.receive_event());
  if (fired.index() == 0) {
    relogin_delay_ = std::min<Clock::duration>(2 * relogin_delay_, kMaxReloginDelay);
    co_return Next::keep_going;
  }
  // A command: log in again at once, and run it afterwards.
  auto command = std::get<1>(std::move(fired));
  if (!command) co_return Next::shut_down;
  if (auto* change = std::get_if<ChangeServer>(&*command)) {
    voice_.retry().clear();
    server_url_ = std::move(change->server_url);
    nickname_ = std::move(change->nickname);
  } else if (auto* rename = std::get_if<ChangeNickname>(&*command)) {
    voice_.retry().clear();
    nickname_ = std::move(rename->nickname);
  } else if (std::holds_alternative<Shutdown>(*command)) {
    co_return Next::shut_down;
  } else {
    park(std::move(*command));
  }
  co_return Next::keep_going;
}

void Worker::park(WorkerCommand command) {
  if (parked_command_) {
    // The older command is dropped unrun; let the window take the same action again.
    if (auto* send = std::get_if<SendMessage>(&*parked_command_)) send->in_flight->store(false);
    if (std::holds_alternative<RedeemInvite>(*parked_command_)) ui_->fail_redeem();
  }
  parked_command_ = std::move(command);
}

void Worker::start_events() {
  events_started_ = clock_.now();
  events_task_ =
      runtime_.spawn(poll_events(events_url(*session_), session_->token, session_->client));
}

void Worker::stop_events() {
  if (events_task_) events_task_->abort();
  events_task_.reset();
}

boost::asio::awaitable<Worker::Next> Worker::select_and_handle() {
  using VolumeBranch = decltype(volume_watch_.changed_event());
  using EventsBranch = decltype(events_task_->join_event());
  std::optional<VolumeBranch> volume_branch;
  if (volume_watch_open_) volume_branch.emplace(volume_watch_.changed_event());
  std::optional<EventsBranch> events_branch;
  std::optional<runtime::DeadlineEvent> events_pause;
  if (events_task_) {
    events_branch.emplace(events_task_->join_event());
  } else {
    events_pause.emplace(clock_.deadline_event(*events_resume_at_));
  }
  auto fired = co_await runtime::select(
      rotation_, std::move(volume_branch), commands_.receive_event(), std::move(events_branch),
      std::move(events_pause), voice_.attempt_event(), voice_.retry_timer(), voice_.voice_event());
  switch (fired.index()) {
    case 0:
      if (std::get<0>(fired)) {
        volumes_changed_ = true;
      } else {
        // The sender is gone: the last volumes read stay in force.
        volume_watch_open_ = false;
        volumes_changed_ = false;
      }
      break;
    case 1: {
      auto command = std::get<1>(std::move(fired));
      if (!command) co_return Next::shut_down;
      co_return co_await execute(std::move(*command));
    }
    case 2:
      events_task_.reset();
      co_await handle_events_outcome(std::get<2>(std::move(fired)));
      break;
    case 3:
      events_resume_at_.reset();
      break;
    case 4:
      co_await voice_.handle_attempt(std::get<4>(std::move(fired)), volumes_);
      break;
    case 5:
      // The retry is due: the next pass starts the attempt once no command waits.
      break;
    case 6:
      co_await voice_.handle_event(std::get<6>(std::move(fired)));
      break;
  }
  co_return Next::keep_going;
}

boost::asio::awaitable<void> Worker::handle_events_outcome(runtime::Result<EventsOutcome> outcome) {
  // A poll that failed without ending the session, or came back unheld with nothing new, is
  // followed by a growing pause instead of an immediate new poll.
  auto pause_events = [this] {
    events_resume_at_ = clock_.now() + events_delay_;
    events_delay_ = std::min<Clock::duration>(2 * events_delay_, kMaxReloginDelay);
  };
  if (!outcome) {
    ApiError ended{std::string(kFeedEndedText), 0};
    co_await handle_failure(std::move(ended));
    co_return;
  }
  if (!*outcome) {
    ApiError error = outcome->error();
    const bool connection_level = is_connection_level(error.status);
    co_await handle_failure(std::move(error));
    if (!connection_level) pause_events();
    co_return;
  }
  const std::uint64_t revision = **outcome;
  if (revision == session_->revision) {
    if (clock_.now() - events_started_ < kShortestHeldPoll) {
      pause_events();
    } else {
      events_delay_ = kFirstReloginDelay;
    }
    co_return;
  }
  events_delay_ = kFirstReloginDelay;
  session_->revision = revision;
  co_await reload();
}

boost::asio::awaitable<void> Worker::reload() {
  auto loaded = co_await load_workspace(*session_, *ui_, volumes_.user_volumes);
  if (!loaded) {
    ApiError error = loaded.error();
    co_await handle_failure(std::move(error));
  }
}

boost::asio::awaitable<void> Worker::handle_failure(ApiError error) {
  ui_->post_status(error.message);
  if (!is_connection_level(error.status)) co_return;
  co_await voice_.stop();
  ui_->show_offline();
  voice_.schedule_voice_retry(true);
  session_.reset();
  stop_events();
  co_await clock_.sleep_for(kPauseAfterLostConnection);
}

boost::asio::awaitable<Worker::Next> Worker::execute(WorkerCommand command) {
  if (auto* change = std::get_if<ChangeServer>(&command)) {
    std::optional<std::string> server_url = std::move(change->server_url);
    co_await leave_session(std::move(server_url), std::move(change->nickname));
  } else if (auto* rename = std::get_if<ChangeNickname>(&command)) {
    std::optional<std::string> same_server;
    co_await leave_session(std::move(same_server), std::move(rename->nickname));
  } else if (auto* select = std::get_if<SelectChannel>(&command)) {
    co_await select_channel(std::move(select->channel_id));
  } else if (std::holds_alternative<Shutdown>(command)) {
    co_return Next::shut_down;
  } else if (auto* devices = std::get_if<ApplyAudioDevices>(&command)) {
    co_await voice_.apply_devices(std::move(*devices), session_->current_channel_id);
  } else if (std::holds_alternative<ToggleVoice>(command)) {
    co_await voice_.toggle_voice(session_->current_channel_id);
  } else if (std::holds_alternative<ToggleMute>(command)) {
    co_await voice_.toggle_mute();
  } else if (std::holds_alternative<ToggleSound>(command)) {
    voice_.toggle_sound();
  } else {
    co_await server_command(std::move(command));
  }
  co_return Next::keep_going;
}

boost::asio::awaitable<void> Worker::leave_session(std::optional<std::string> server_url,
                                                   std::string nickname) {
  voice_.retry().clear();
  co_await voice_.stop();
  ui_->reset_voice_flags();
  co_await log_out();
  if (server_url) server_url_ = std::move(*server_url);
  nickname_ = std::move(nickname);
  session_.reset();
  stop_events();
}

boost::asio::awaitable<void> Worker::select_channel(std::string channel_id) {
  if (channel_id != session_->current_channel_id) {
    // A voice join that is still connecting or waiting to retry would otherwise leave the join
    // panel showing "connecting" for a room the user has left.
    const bool voice_under_way = voice_.retry().target.has_value();
    voice_.retry().clear();
    co_await voice_.stop();
    if (voice_under_way) ui_->reset_voice_flags();
    ui_->show_voice_stopped();
  }
  session_->current_channel_id = std::move(channel_id);
  ui_->clear_invite_link();
  co_await reload();
}

boost::asio::awaitable<void> Worker::server_command(WorkerCommand command) {
  auto* remove = std::get_if<RemoveMember>(&command);
  const std::string* target = target_channel(command);
  if ((remove && remove->member_id.empty()) || (target && target->empty())) {
    // An empty id would turn the request into one about the member list, or the channel
    // list, itself.
    ui_->clear_busy();
    co_return;
  }
  auto result = co_await send_server_request(command);
  auto* send = std::get_if<SendMessage>(&command);
  const bool redeem = std::holds_alternative<RedeemInvite>(command);
  if (send) send->in_flight->store(false);

  if (!result) {
    ApiError error = result.error();
    if (redeem) {
      error.message = redeem_failure_text(error);
      ui_->fail_redeem();
    }
    co_await handle_failure(std::move(error));
    co_return;
  }

  if (send) {
    last_send_.reset();
    ui_->clear_sent_message(send->body);
  }
  auto reply = read_command_reply(*result);
  if (reply.invite_url) {
    ui_->show_invite_link(std::move(*reply.invite_url));
    ui_->post_status(std::string(kInviteCreatedText));
  } else {
    // A reply that names a channel (a created or joined one) makes it the current channel.
    if (reply.channel_id) session_->current_channel_id = std::move(*reply.channel_id);
    ui_->post_status(std::string(kDoneText));
  }
  auto loaded = co_await load_workspace(*session_, *ui_, volumes_.user_volumes);
  if (redeem) ui_->finish_redeem(loaded.has_value());
  if (!loaded) {
    ApiError error = loaded.error();
    co_await handle_failure(std::move(error));
  }
}

boost::asio::awaitable<ApiResult<readers::JsonValue>> Worker::send_server_request(
    WorkerCommand& command) {
  if (auto* revoke = std::get_if<RevokeAllInvites>(&command)) {
    co_return co_await revoke_all_invites(revoke->channel_id);
  }
  auto request = command_request(command, *session_, last_send_);
  co_return co_await send_request<readers::JsonValue>(*session_->client, std::move(request));
}

boost::asio::awaitable<ApiResult<readers::JsonValue>> Worker::revoke_all_invites(
    std::string channel_id) {
  const ServerSession& session = *session_;
  const std::string invites_path = channel_path(channel_id) + "/invites";
  auto list_request = session_request(session, http::Method::get, invites_path);
  // A list that cannot be read is a failure, not an empty list: reporting success would leave
  // every invite valid while the user believes them revoked.
  auto listed = co_await send_request<Invites>(*session.client, std::move(list_request));
  if (!listed)
    co_return ApiResult<readers::JsonValue>(boost::system::in_place_error, listed.error());
  for (const Invite& invite : listed->invites) {
    auto revoke_request =
        session_request(session, http::Method::del, invites_path + "/" + path_segment(invite.id));
    auto revoked =
        co_await send_request<readers::JsonValue>(*session.client, std::move(revoke_request));
    if (!revoked) co_return revoked;
  }
  co_return readers::JsonValue(readers::JsonValue::Object{{"ok", readers::JsonValue(true)}});
}

boost::asio::awaitable<void> Worker::log_out() {
  if (!session_) co_return;
  auto request = session_request(*session_, http::Method::post, "/v1/auth/logout");
  // Whatever the server answers, the session ends here.
  static_cast<void>(
      co_await send_request<readers::JsonValue>(*session_->client, std::move(request)));
}

}  // namespace

boost::asio::awaitable<void> run_network_worker(WorkerSetup setup, WorkerEnvironment environment) {
  Worker worker(std::move(setup), std::move(environment));
  co_await worker.run();
}

}  // namespace qm::client::network
