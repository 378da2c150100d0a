/*
 * Joins an individual voice room. It posts for a ticket, checks it and builds the room signaling.
 * It then creates the publisher and subscriber connections, offers the publisher's audio and
 * waits, under time limits, for the server's answer and for the connection to come up. After
 * starting the encoder and the audio engine, it spawns the media, RTCP and subscriber tasks and
 * hands everything to a VoiceRoom. PendingClose holds the signaling and both connections while the
 * join can still fail, and is cleared once the room's tasks have them.
 */
#include "voice/individual/voice_join.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "audio/audio_thread.h"
#include "audio/frame_encoder.h"
#include "json_access.h"
#include "time_limit.h"
#include "voice/individual/media_thread.h"
#include "voice/individual/negotiate_sdp.h"
#include "voice/individual/peer_events.h"
#include "voice/individual/voice_media.h"
#include "voice/individual/voice_subscriber.h"
#include "voice/signaling/server_url.h"
#include "voice/signaling/voice_http_client.h"
#include "voice/signaling/voice_request.h"

namespace qm::voice {

namespace {

using readers::JsonValue;
using webrtc::ConnectionState;

constexpr std::string_view kPublisherTarget = "publisher";
constexpr std::size_t kTicketDigits = 64;
constexpr std::string_view kUpgradeRequired = "UPGRADE_REQUIRED";
// A ticket object may give these keys in any order; an array must give the values in exactly this
// order, and a key's index here is its slot in ticket_of.
constexpr std::array<std::string_view, 5> kTicketKeys = {"ticket", "room_id", "publisher_handle",
                                                         "subscriber_handle", "feed_id"};

// The five values in the order of kTicketKeys.
std::optional<Ticket> ticket_of(const std::array<const JsonValue*, 5>& values) {
  // The first slot must be a string; a missing or non-string value yields no ticket.
  const auto* text = values[0] ? values[0]->get<std::string>() : nullptr;
  if (!text) return std::nullopt;
  Ticket ticket{*text};
  std::array<std::uint64_t*, 4> numbers = {&ticket.room_id, &ticket.publisher_handle,
                                           &ticket.subscriber_handle, &ticket.feed_id};
  // Slots 1 to 4 fill room_id, publisher_handle, subscriber_handle and feed_id in turn. For
  // example, the tail 7, 3, 4, 9 gives room 7, publisher handle 3, subscriber handle 4 and feed 9.
  // A missing, negative or non-integer value rejects the whole ticket.
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const auto number = detail::non_negative_at(values[i + 1]);
    if (!number) return std::nullopt;
    *numbers[i] = *number;
  }
  return ticket;
}

// Valid only when the ticket is exactly 64 hexadecimal digits of either case and all four numbers
// are nonzero.
bool is_valid(const Ticket& ticket) {
  return ticket.ticket.size() == kTicketDigits &&
         std::ranges::all_of(ticket.ticket,
                             [](unsigned char c) { return std::isxdigit(c) != 0; }) &&
         ticket.room_id != 0 && ticket.publisher_handle != 0 && ticket.subscriber_handle != 0 &&
         ticket.feed_id != 0;
}

// The deadline is taken from the clock when this is called. The step runs as its own task on the
// room runtime and is aborted once the deadline passes.
template <class T>
boost::asio::awaitable<VoiceResult<T>> with_limit(const RoomRuntime& runtime,
                                                  runtime::Clock::duration limit,
                                                  boost::asio::awaitable<VoiceResult<T>> step) {
  return detail::within(runtime.runtime, *runtime.clock, runtime.clock->now() + limit,
                        std::move(step));
}

// 25 s for the publisher's answer, from now.
template <class T>
boost::asio::awaitable<VoiceResult<T>> with_publish_timeout(
    const RoomRuntime& runtime, boost::asio::awaitable<VoiceResult<T>> step) {
  return with_limit(runtime, kPublishLimit, std::move(step));
}

// 20 s for the publisher connection to come up, from now.
template <class T>
boost::asio::awaitable<VoiceResult<T>> with_answer_timeout(
    const RoomRuntime& runtime, boost::asio::awaitable<VoiceResult<T>> step) {
  return with_limit(runtime, kAnswerLimit, std::move(step));
}

// The publisher's answer SDP, together with the publisher list built from every event read while
// waiting for it.
struct Answer {
  std::string sdp;
  PublisherList publishers;
};

// Goes through the events of the "joinandconfigure" reply, then of as many events requests as
// it takes, until one list holds the publisher's answer; the last answer of that list counts.
boost::asio::awaitable<VoiceResult<Answer>> wait_for_answer(RoomSignaling signaling,
                                                            JsonValue reply) {
  // The publisher list builds up across every reply, including events after the answer in the same
  // list.
  Answer answer;
  for (;;) {
    std::optional<std::string> found;
    for (const auto* event : as_event_list(reply)) {
      // An event that check_voice_reply rejects ends the wait with its error, even if an answer
      // came earlier in the list.
      if (auto checked = check_voice_reply(*event); !checked) co_return std::move(checked).error();
      read_publishers_event(*event, signaling.feed_id, answer.publishers);
      // Publisher lists are read from every event, but only events sent by the publisher handle
      // can carry the answer.
      if (detail::non_negative_at(event->find("sender")) != signaling.publisher_handle) continue;
      const auto* jsep = event->find("jsep");
      // A jsep that is not an object, or not of type "answer", is skipped; an answer without a
      // string sdp fails at once.
      if (!jsep || !jsep->get<JsonValue::Object>()) continue;
      const auto* type = detail::string_at(jsep->find("type"));
      if (!type || *type != "answer") continue;
      const auto* sdp = detail::string_at(jsep->find("sdp"));
      if (!sdp) co_return VoiceError::server("Неверный SDP");
      found = *sdp;
    }
    if (found) {
      answer.sdp = std::move(*found);
      co_return answer;
    }
    // The server holds each events request until it has something: no pause between them.
    auto next = co_await poll_voice_events(signaling);
    // A failed events request ends the wait with its error.
    if (!next) co_return std::move(next).error();
    reply = std::move(*next);
  }
}

// Reads the current state before waiting, so a connection that is already up returns at once; any
// state other than connected, failed or closed keeps it waiting.
boost::asio::awaitable<VoiceResult<void>> wait_connected(
    runtime::WatchReceiver<ConnectionState> state) {
  for (;;) {
    const auto now = state.read();
    if (now == ConnectionState::connected) co_return VoiceResult<void>{};
    if (now == ConnectionState::failed || now == ConnectionState::closed) {
      co_return VoiceError::server("Не удалось подключить голос");
    }
    // changed() yields false once the watch's sender is gone.
    if (!co_await state.changed()) co_return VoiceError::server("Соединение закрыто");
  }
}

}  // namespace

// Accepts either a five-element array in kTicketKeys order or an object; any other shape, or an
// array of another length, gives nullopt.
std::optional<Ticket> read_ticket(const JsonValue& reply) {
  std::array<const JsonValue*, 5> values{};
  if (const auto* array = reply.get<JsonValue::Array>()) {
    if (array->size() != values.size()) return std::nullopt;
    // Pointers into the reply, which must outlive this call; ticket_of copies the values it keeps.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = &(*array)[i];
    return ticket_of(values);
  }
  const auto* object = reply.get<JsonValue::Object>();
  if (!object) return std::nullopt;
  // Unknown keys are ignored. A key that is missing leaves its slot null, and ticket_of then
  // rejects the ticket.
  for (const auto& [key, value] : *object) {
    const auto known = std::ranges::find(kTicketKeys, key);
    if (known == kTicketKeys.end()) continue;
    auto& slot = values[static_cast<std::size_t>(known - kTicketKeys.begin())];
    if (slot) return std::nullopt;  // given twice
    slot = &value;
  }
  return ticket_of(values);
}

VoiceResult<Ticket> read_join_reply(VoiceResult<JsonValue> reply) {
  if (!reply) {
    // The marker counts anywhere in the server's text, not only in the part the status shows.
    const auto& error = reply.error();
    if (error.kind() == VoiceError::Kind::server &&
        error.text().find(kUpgradeRequired) != std::string::npos) {
      return VoiceError::old_version_participants();
    }
    return error;
  }
  auto ticket = read_ticket(*reply);
  // A reply that cannot be read as a ticket is treated as a server without individual voice,
  // unlike a readable ticket with bad values.
  if (!ticket) {
    return VoiceError::server(
        "Сервер не поддерживает индивидуальный голос. Обновите сервер и приложение.");
  }
  if (!is_valid(*ticket)) return VoiceError::server("Неверный голосовой билет");
  return std::move(*ticket);
}

boost::asio::awaitable<VoiceResult<RoomSignaling>> request_voice_ticket(
    const VoiceJoinSettings& settings) {
  // The URL is checked before any client is made or any request is sent.
  if (auto usable = check_voice_server_url(settings.server_url); !usable) {
    co_return std::move(usable).error();
  }
  auto client =
      make_voice_http_client(settings.server_url, settings.trust, *settings.runtime.clock);
  if (!client) co_return std::move(client).error();
  // Trailing slashes are stripped, so a base of "x//" becomes "x" before "/v2/voice/join" is
  // appended; the trimmed base goes into the signaling for later requests.
  std::string base_url = settings.server_url;
  while (base_url.ends_with('/')) base_url.pop_back();

  VoiceRequest request{*client, http::Method::post, base_url + "/v2/voice/join", settings.token,
                       nlohmann::json{{"channel_id", settings.channel_id}}};
  auto reply = co_await post_voice_request(std::move(request));
  auto ticket = read_join_reply(std::move(reply));
  if (!ticket) co_return std::move(ticket).error();
  // Only the ticket's string and its three handles go into the signaling; room_id is checked to be
  // nonzero but not kept.
  co_return RoomSignaling{std::move(base_url), settings.token,           ticket->ticket,
                          std::move(*client),  ticket->publisher_handle, ticket->subscriber_handle,
                          ticket->feed_id};
}

boost::asio::awaitable<VoiceResult<VoiceRoom>> join_individual_voice(VoiceJoinSettings settings) {
  auto signaling = co_await request_voice_ticket(settings);
  if (!signaling) co_return std::move(signaling).error();
  const auto& runtime = settings.runtime;
  const auto& clock = *runtime.clock;
  // Given the signaling and each connection as soon as it exists, so every early return below has
  // them registered.
  PendingClose pending(runtime);
  pending.set_signaling(*signaling);

  auto publisher = co_await settings.peer_connections(settings.ice_servers);
  if (!publisher) co_return std::move(publisher).error();
  pending.add(*publisher);
  // The state watch is later shared by the connection wait, the media task and the RTCP reader.
  auto publisher_state = register_peer_handler(**publisher);

  auto subscriber = co_await settings.peer_connections(settings.ice_servers);
  if (!subscriber) co_return std::move(subscriber).error();
  pending.add(*subscriber);
  auto subscriber_state = register_peer_handler(**subscriber);
  auto media_thread = start_media_thread();
  if (!media_thread) co_return std::move(media_thread).error();
  // The track handler is installed before the subscriber task starts negotiating, so tracks
  // announced during that negotiation reach the queue.
  auto forwarded = forward_peer_events(**subscriber, clock);

  // The local audio track is added before the offer is created, so the offer includes it.
  auto track = (*publisher)->add_local_audio_track();
  if (!track) co_return std::move(track).error();
  // negotiate_sdp returns the local description only after ICE gathering finishes or times out.
  auto offer = co_await negotiate_sdp(*publisher, true, clock);
  if (!offer) co_return std::move(offer).error();
  nlohmann::json publish{{"request", "joinandconfigure"}};
  nlohmann::json jsep{{"type", "offer"}, {"sdp", std::move(*offer)}};
  // The reply to joinandconfigure is the first event list that wait_for_answer reads.
  auto published = co_await send_voice_message(*signaling, kPublisherTarget, std::move(publish),
                                               std::move(jsep));
  if (!published) co_return std::move(published).error();

  // wait_for_answer takes the signaling and the reply by value, because within may let the work
  // outlive the wait.
  auto answer =
      co_await with_publish_timeout(runtime, wait_for_answer(*signaling, std::move(*published)));
  if (!answer) co_return std::move(answer).error();
  if (auto applied = co_await (*publisher)
                         ->set_remote_description(webrtc::SdpType::answer, std::move(answer->sdp));
      !applied) {
    co_return std::move(applied).error();
  }
  // A copy of the state watch is used here, so the tasks below still see later changes.
  if (auto up = co_await with_answer_timeout(runtime, wait_connected(publisher_state)); !up) {
    co_return std::move(up).error();
  }

  auto encoder = audio::FrameEncoder::create();
  if (!encoder) co_return VoiceError::from_audio(encoder.error());
  auto engine = co_await audio::AudioEngine::start(settings.audio_hosts, settings.input_device,
                                                   settings.output_device, settings.muted,
                                                   settings.sound_off, true);
  if (!engine) co_return VoiceError::from_audio(engine.error());
  const auto& control = engine->control();
  // The microphone gain is capped at 1000.
  control->set_gain(std::min<std::uint16_t>(settings.microphone_volume, 1000));

  // The room keeps the volumes sender for update_user_volumes. The participants sender goes to the
  // subscriber task and its receiver to the media task.
  auto volumes = runtime::make_watch(std::move(settings.user_volumes));
  auto participants = runtime::make_watch(audio::ParticipantMap{});
  std::vector<runtime::JoinHandle<void>> tasks;
  // The media task runs on the dedicated media thread; the RTCP reader and the subscriber task run
  // on the room runtime.
  tasks.push_back(media_thread->spawn(run_voice_media(VoiceMediaInputs{
      engine->clone_stop_sender(), std::move(*encoder), volumes.receiver,
      std::move(forwarded.packets), publisher_state, control, participants.receiver,
      engine->capture_queue(), engine->playback_queue(), settings.events, *track, *publisher,
      &clock, engine->stats(), engine->capture_wake(), engine->playback_demand(),
      forwarded.remote_tracks.readers()})));
  tasks.push_back(runtime.runtime.spawn(read_sender_rtcp(publisher_state)));
  // The subscriber task starts from the publishers seen while waiting for the answer.
  tasks.push_back(runtime.runtime.spawn(run_voice_subscriber(VoiceSubscriberInputs{
      *signaling, *subscriber, std::move(subscriber_state), settings.events, control,
      engine->clone_stop_sender(), *publisher, std::move(participants.sender),
      std::move(answer->publishers), &clock})));
  // From here on, the connections and the signaling belong to the room and its tasks.
  pending.clear();

  VoiceRoom room(VoiceRoom::Parts{std::move(*engine), std::move(*signaling), std::move(tasks),
                                  std::move(*publisher), std::move(*subscriber),
                                  std::move(volumes.sender), std::move(forwarded.remote_tracks),
                                  runtime, std::move(*media_thread)});
  if (settings.muted) {
    // A failure lets the room go: its tasks stop and the close task gives it back.
    if (auto told = co_await set_publisher_muted(room, true); !told) {
      co_return std::move(told).error();
    }
  }
  // The worker may be busy: a full queue costs the signal, not the join.
  static_cast<void>(settings.events.try_send(event::Connected{}));
  co_return std::move(room);
}

// Only forwards to join_individual_voice.
boost::asio::awaitable<VoiceResult<VoiceRoom>> voice_connect_task(VoiceJoinSettings settings) {
  co_return co_await join_individual_voice(std::move(settings));
}

// Only a Live connection takes the new volumes; in any other state the call does nothing.
void update_user_volumes(VoiceConnection& connection, audio::VolumeMap volumes) {
  if (auto* live = std::get_if<VoiceConnection::Live>(&connection.state)) {
    live->room.set_user_volumes(std::move(volumes));
  }
}

}  // namespace qm::voice
