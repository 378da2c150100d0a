/*
 * Runs the client's single voice connection. VoiceControl keeps the connection state in
 * connection_: Idle, Connecting with a spawned join task, or Live with a room. It also keeps the
 * retry plan (target channel, deadline, attempt count) and the mute and sound flags, and reports
 * each change through UiUpdates. toggle_voice only sets a target due at once. attempt_due then
 * turns true, and start_attempt spawns the join. attempt_event, retry_timer and voice_event expose
 * what to wait on, and handle_attempt and handle_event consume the results. A failure either
 * schedules a retry with a delay from voice_retry_delay or clears the target for good.
 */
#include "client/src/network/voice_control.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "client/src/voice/media_stack.h"
#include "voice/individual/voice_room.h"

namespace qm::client::network {
namespace {

using voice::VoiceConnection;

constexpr std::string_view kNoChannelText = "Сначала выбери или создай канал";
constexpr std::string_view kAttemptFailedPrefix = "Не удалось подключить голос: ";
constexpr std::string_view kLiveFailedPrefix = "Голос: ";
constexpr std::string_view kMuteRefusedPrefix =
    "Микрофон выключен: сервер не подтвердил изменение. ";
constexpr std::string_view kAttemptBrokeOffText = "Подключение голоса прервано";
// The gain sent to the room is clamped, so a microphone_volume of 1500 becomes 1000.
constexpr std::uint16_t kMaxMicrophoneGain = 1000;

std::uint16_t microphone_gain(const VolumeSettings& volumes) {
  return std::min(volumes.microphone_volume, kMaxMicrophoneGain);
}

}  // namespace

voice::PeerConnectionFactory webrtcbin_connections(runtime::RuntimeHandle runtime,
                                                   voice::webrtc::WebRtcBinSettings settings) {
  return MediaStack::beside_program()->peer_connections(std::move(runtime), std::move(settings));
}

// access_denied, old_version_participants and opus end retrying. The other listed kinds keep it
// going. The final return covers a kind value outside the listed enumerators.
bool voice_retry_wanted(const voice::VoiceError& error) noexcept {
  using Kind = voice::VoiceError::Kind;
  switch (error.kind()) {
    case Kind::old_version_participants:
    case Kind::access_denied:
    case Kind::opus:
      return false;
    case Kind::audio_device:
    case Kind::server:
    case Kind::network:
    case Kind::web_rtc:
    case Kind::timeout:
      return true;
  }
  return true;
}

// setup.clock is dereferenced here, so it must not be null.
VoiceControl::VoiceControl(Setup setup)
    : ui_(std::move(setup.ui)),
      runtime_(std::move(setup.runtime)),
      clock_(*setup.clock),
      environment_(std::move(setup.environment)),
      window_hidden_(std::move(setup.window_hidden)),
      input_device_(std::move(setup.input_device)),
      output_device_(std::move(setup.output_device)) {}

// Only a pending join task is aborted here. A Live room is not left, because leaving has to be
// awaited through stop().
VoiceControl::~VoiceControl() { abort_attempt(); }

// Example: when voice_retry_delay yields a delay for the current attempt count, the deadline moves
// that far ahead and its seconds are shown. When it yields none, or when no retry is wanted or
// there is no target, the target is dropped and voice is shown as off for good.
void VoiceControl::schedule_voice_retry(bool wanted) {
  if (wanted && retry_.target) {
    if (auto delay = voice_retry_delay(retry_.attempts)) {
      retry_.deadline = clock_.now() + *delay;
      ui_->show_voice_retry(delay->count());
      return;
    }
  }
  retry_.clear();
  ui_->show_voice_retry(std::nullopt);
}

// Nothing happens without a target or when the target is still the current channel. A switched or
// vanished channel drops the plan, ends any attempt or room, and shows voice off.
boost::asio::awaitable<void> VoiceControl::check_target(const std::string& current_channel_id) {
  if (!retry_.target || *retry_.target == current_channel_id) co_return;
  retry_.clear();
  co_await stop();
  ui_->show_voice_off();
}

// The deadline toggle_voice sets is now, so a fresh join request is due at once.
bool VoiceControl::attempt_due() const {
  return std::holds_alternative<VoiceConnection::Idle>(connection_.state) && retry_.target &&
         retry_.deadline && clock_.now() >= *retry_.deadline;
}

void VoiceControl::start_attempt(const ServerSession& session, const ConnectionSettings& connection,
                                 const VolumeSettings& volumes) {
  // Clearing the deadline makes attempt_due and retry_timer go false while connecting. attempts is
  // counted before the attempt, so the first failure backs off with attempts 1.
  retry_.deadline.reset();
  ++retry_.attempts;
  // A new queue: whatever the last attempt's room still had to say is dropped with the old one.
  auto queue = runtime::make_bounded_queue<voice::VoiceEvent>(voice::kVoiceEventQueue);
  events_.emplace(std::move(queue.receiver));
  // muted_ and sound_off_ are carried into the join, so a retried connection keeps the user's
  // choices.
  voice::VoiceJoinSettings settings{session.server_url,
                                    session.token,
                                    session.current_channel_id,
                                    {},
                                    connection.trust,
                                    input_device_,
                                    output_device_,
                                    volumes.microphone_volume,
                                    muted_,
                                    sound_off_,
                                    std::move(queue.sender),
                                    volumes.user_volumes,
                                    environment_.audio_hosts,
                                    environment_.peer_connections,
                                    voice::RoomRuntime{runtime_, &clock_}};
  // The join runs as a runtime task. Its outcome comes back through attempt_event into
  // handle_attempt.
  connection_.state =
      VoiceConnection::Connecting{runtime_.spawn(environment_.connect(std::move(settings)))};
  ui_->show_voice_connecting();
}

std::optional<VoiceControl::AttemptEvent> VoiceControl::attempt_event() {
  auto* connecting = std::get_if<VoiceConnection::Connecting>(&connection_.state);
  if (!connecting) return std::nullopt;
  return connecting->task.join_event();
}

// Same conditions as attempt_due, without the time check, so the wait can end exactly at the
// deadline.
std::optional<runtime::DeadlineEvent> VoiceControl::retry_timer() const {
  if (!std::holds_alternative<VoiceConnection::Idle>(connection_.state) || !retry_.target ||
      !retry_.deadline) {
    return std::nullopt;
  }
  return clock_.deadline_event(*retry_.deadline);
}

std::optional<VoiceControl::EventsEvent> VoiceControl::voice_event() {
  if (!live_room() || !events_) return std::nullopt;
  return events_->receive_event();
}

boost::asio::awaitable<void> VoiceControl::handle_attempt(AttemptOutcome outcome,
                                                          const VolumeSettings& volumes) {
  // The state becomes Idle before any early return, so a failed outcome never leaves a stale
  // Connecting task behind.
  connection_.state = VoiceConnection::Idle{};
  if (!outcome) {
    // The task threw or was ended by someone else: the worker never sees its own aborts, it
    // lets the handle go with them.
    const auto broke_off = voice::VoiceError::server(std::string(kAttemptBrokeOffText));
    ui_->post_status(std::string(kAttemptFailedPrefix) + voice::describe_voice_error(broke_off));
    schedule_voice_retry(true);
    co_return;
  }
  if (!*outcome) {
    const voice::VoiceError& error = outcome->error();
    ui_->post_status(std::string(kAttemptFailedPrefix) + voice::describe_voice_error(error));
    schedule_voice_retry(voice_retry_wanted(error));
    co_return;
  }
  connection_.state = VoiceConnection::Live{std::move(**outcome)};
  // Volumes may have changed while connecting, and apply_volumes ignores a non-live room, so they
  // are applied here. A room without control gets no gain.
  voice::update_user_volumes(connection_, volumes.user_volumes);
  if (const auto& control = live_room()->control()) control->set_gain(microphone_gain(volumes));
  // A successful join restarts the backoff from zero attempts.
  retry_.attempts = 0;
  retry_.deadline.reset();
  ui_->show_voice_connected();
}

boost::asio::awaitable<void> VoiceControl::handle_event(std::optional<voice::VoiceEvent> event) {
  if (!event) {
    // The room ended on its own: there is nothing left to leave.
    connection_.state = VoiceConnection::Idle{};
    events_.reset();
    schedule_voice_retry(true);
    co_return;
  }
  if (const auto* level = std::get_if<voice::event::Level>(&*event)) {
    // Levels are dropped while the window is hidden. The flag is only a hint, so a relaxed load
    // suffices.
    if (window_hidden_ && window_hidden_->load(std::memory_order_relaxed)) co_return;
    ui_->show_microphone_level(level->value);
  } else if (const auto* link = std::get_if<voice::event::Reconnecting>(&*event)) {
    ui_->show_voice_link_state(link->reconnecting);
  } else if (const auto* failed = std::get_if<voice::event::Failed>(&*event)) {
    const bool wanted = voice_retry_wanted(failed->error);
    ui_->post_status(std::string(kLiveFailedPrefix) + voice::describe_voice_error(failed->error));
    // leave() sets Idle and drops events_, so the retry scheduled next can become due through
    // attempt_due.
    co_await leave();
    schedule_voice_retry(wanted);
  }
}

boost::asio::awaitable<void> VoiceControl::toggle_voice(const std::string& current_channel_id) {
  // Acts as a leave whenever a target or a connection exists, including while waiting for a retry
  // deadline.
  if (retry_.target || !std::holds_alternative<VoiceConnection::Idle>(connection_.state)) {
    retry_.clear();
    co_await stop();
    ui_->show_voice_left();
    co_return;
  }
  if (current_channel_id.empty()) {
    ui_->post_status(std::string(kNoChannelText));
    ui_->clear_busy();
    co_return;
  }
  muted_ = false;
  sound_off_ = false;
  // Mute and sound-off start cleared for each new join, and attempts start from zero.
  retry_ = VoiceRetry{current_channel_id, clock_.now(), 0};
  ui_->show_voice_join_requested();
}

// The flip is shown before the server answers. On refusal the room has muted itself, so muted_ is
// forced true to match.
boost::asio::awaitable<void> VoiceControl::toggle_mute() {
  voice::VoiceRoom* room = live_room();
  if (!room) co_return;
  muted_ = !muted_;
  ui_->show_microphone_muted(muted_);
  auto told = co_await voice::set_publisher_muted(*room, muted_);
  if (told) co_return;
  // The room has silenced the microphone itself, so what the window shows stays true.
  muted_ = true;
  ui_->mark_microphone_muted();
  ui_->post_status(std::string(kMuteRefusedPrefix) + voice::describe_voice_error(told.error()));
}

// Only the local sound output changes; nothing is sent to the server.
void VoiceControl::toggle_sound() {
  voice::VoiceRoom* room = live_room();
  if (!room) return;
  sound_off_ = !sound_off_;
  if (const auto& control = room->control()) control->set_sound_off(sound_off_);
  ui_->show_sound_off(sound_off_);
}

boost::asio::awaitable<void> VoiceControl::apply_devices(ApplyAudioDevices devices,
                                                         const std::string& current_channel_id) {
  // Unchanged devices do nothing. Otherwise any attempt or room is ended, and an existing target
  // is retargeted to the current channel, due now with attempts reset.
  if (devices.input_device == input_device_ && devices.output_device == output_device_) co_return;
  input_device_ = std::move(devices.input_device);
  output_device_ = std::move(devices.output_device);
  co_await stop();
  if (retry_.target) retry_ = VoiceRetry{current_channel_id, clock_.now(), 0};
  ui_->show_devices_applied();
}

// Does nothing unless Live. handle_attempt applies the values to a room that was still connecting.
void VoiceControl::apply_volumes(const VolumeSettings& volumes) {
  voice::VoiceRoom* room = live_room();
  if (!room) return;
  voice::update_user_volumes(connection_, volumes.user_volumes);
  if (const auto& control = room->control()) control->set_gain(microphone_gain(volumes));
}

boost::asio::awaitable<void> VoiceControl::stop() {
  // Only one of these acts, since connection_ holds one state. The order also ends a join that was
  // still connecting.
  abort_attempt();
  co_await leave();
}

voice::VoiceRoom* VoiceControl::live_room() {
  auto* live = std::get_if<VoiceConnection::Live>(&connection_.state);
  return live ? &live->room : nullptr;
}

void VoiceControl::abort_attempt() {
  auto* connecting = std::get_if<VoiceConnection::Connecting>(&connection_.state);
  if (!connecting) return;
  connecting->task.abort();
  connection_.state = VoiceConnection::Idle{};
}

boost::asio::awaitable<void> VoiceControl::leave() {
  auto* live = std::get_if<VoiceConnection::Live>(&connection_.state);
  if (!live) co_return;
  // The room is moved out and the state set Idle before suspending, so other calls during the
  // leave see no live room. The leave result is ignored.
  voice::VoiceRoom room = std::move(live->room);
  connection_.state = VoiceConnection::Idle{};
  events_.reset();
  // Whatever the server says to the close, the room is gone for this client.
  auto leaving = voice::leave_voice(std::move(room));
  static_cast<void>(co_await std::move(leaving));
}

}  // namespace qm::client::network
