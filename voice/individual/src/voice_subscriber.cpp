/*
 * Runs the subscriber side of a voice room. SubscriberTask alternates between two steps: bringing
 * the media server's subscription in line with the publisher list, and polling server events.
 * Those events update the list, the mid-to-account participant map and the subscriber connection's
 * SDP. The free functions parse publisher and stream events into PublisherList and ParticipantMap
 * under size caps. handle_subscriber_event answers a server offer with a start request that
 * carries a locally negotiated answer. When the task ends with an error, run_voice_subscriber
 * mutes and silences audio, signals stop, reports Failed and closes both connections.
 */
#include "voice/individual/voice_subscriber.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "json_access.h"
#include "voice/individual/negotiate_sdp.h"
#include "voice/individual/peer_events.h"
#include "voice/signaling/voice_request.h"

namespace qm::voice {

namespace {

using readers::JsonValue;
using FeedSet = std::set<std::uint64_t>;

constexpr std::string_view kSubscriberTarget = "subscriber";
constexpr std::string_view kAccountPrefix = "qm_";
// Three prefix bytes plus 64 hexadecimal digits.
constexpr std::size_t kAccountIdBytes = 67;
// Compared with a refusal's error_code; together with the text prefix below, it picks out the
// missing-feed refusal.
constexpr std::uint64_t kNoSuchFeed = 428;
constexpr std::string_view kNoSuchFeedText = "No such feed (";

// Counts lines that start with m=, in either \n or \r\n SDP. For "v=0\nm=audio\nm=video" it
// returns 2. The empty tail after a final newline is also visited, but it cannot match.
std::size_t media_lines(std::string_view sdp) {
  std::size_t count = 0;
  for (std::size_t start = 0; start <= sdp.size();) {
    const auto end = std::min(sdp.find('\n', start), sdp.size());
    if (sdp.substr(start, end - start).starts_with("m=")) ++count;
    start = end + 1;
  }
  return count;
}

nlohmann::json feed_list(const FeedSet& feeds) {
  auto list = nlohmann::json::array();
  // For {1, 5} this builds [{"feed":1},{"feed":5}], in ascending order because FeedSet is ordered.
  for (const auto feed : feeds) list.push_back({{"feed", feed}});
  return list;
}

FeedSet difference(const FeedSet& a, const FeedSet& b) {
  FeedSet result;
  // set_difference needs both ranges sorted, which std::set keeps them.
  std::ranges::set_difference(a, b, std::inserter(result, result.end()));
  return result;
}

// The feed a refused subscription names: the media server refuses the whole request when one of
// its feeds has left the room, and names the first such feed in its text only.
std::optional<std::uint64_t> vanished_feed(const JsonValue& reply) {
  for (const auto* event : as_event_list(reply)) {
    const auto* data = detail::plugin_data(*event);
    if (detail::non_negative_at(detail::member(data, "error_code")) != kNoSuchFeed) continue;
    const auto* text = detail::string_at(detail::member(data, "error"));
    if (!text || !text->starts_with(kNoSuchFeedText) || !text->ends_with(')')) continue;
    // The number lies between the prefix and the closing parenthesis. For "No such feed (1234)",
    // first points at 1 and last at ')'. The parse must stop exactly at last, so "(12a)" and "()"
    // are rejected.
    const char* first = text->data() + kNoSuchFeedText.size();
    const char* last = text->data() + text->size() - 1;
    std::uint64_t feed = 0;
    const auto [end, error] = std::from_chars(first, last, feed);
    if (error == std::errc{} && end == last) return feed;
  }
  return std::nullopt;
}

bool from_sender(const JsonValue& event, std::uint64_t handle) {
  // A missing sender never matches, so such an event is not treated as sent to this handle.
  return detail::non_negative_at(event.find("sender")) == handle;
}

// Keeps the subscription state between requests: the feeds the server sends now, whether the first
// join happened, and the participant map last sent.
class SubscriberTask {
 public:
  explicit SubscriberTask(VoiceSubscriberInputs& inputs) : in_(inputs) {}

  // Never returns success: the loop ends only on the first error of either step, which becomes the
  // reason the subscriber stopped.
  boost::asio::awaitable<VoiceError> run() {
    for (;;) {
      if (auto failed = co_await subscribe(); !failed) co_return std::move(failed).error();
      if (auto failed = co_await follow_events(); !failed) co_return std::move(failed).error();
    }
  }

 private:
  boost::asio::awaitable<VoiceResult<void>> subscribe() {
    for (;;) {
      // The wanted set is rebuilt from the publisher list on each pass, and no request is sent
      // when it already matches.
      FeedSet wanted;
      for (const auto& [feed, account] : in_.publishers) wanted.insert(feed);
      if (wanted == subscribed_) co_return VoiceResult<void>{};
      auto reply =
          co_await send_voice_message_as_is(in_.signaling, kSubscriberTarget, request_for(wanted));
      if (!reply) co_return std::move(reply).error();
      // A publisher listed a moment ago (the one this client left just before, or another) may
      // be gone by the time of this request: the media server has no such feed any more, so ask
      // again without it.
      if (const auto gone = vanished_feed(*reply); gone && forget(*gone)) continue;
      if (auto checked = check_voice_reply(*reply); !checked) co_return std::move(checked).error();
      joined_ = true;
      // The participant map is sent after each event's streams are read, even when the event had
      // none and the map is unchanged.
      for (const auto* event : as_event_list(*reply)) {
        read_streams_event(*event, in_.publishers, participants_);
        in_.participants.send(participants_);
        auto handled =
            co_await handle_subscriber_event(in_.signaling, in_.subscriber, *event, *in_.clock);
        if (!handled) co_return handled;
      }
      // Recorded only after the reply is checked and all its events are handled, so feeds the
      // server refused are never counted as subscribed.
      subscribed_ = std::move(wanted);
      co_return VoiceResult<void>{};
    }
  }

  nlohmann::json request_for(const FeedSet& wanted) const {
    // The first request joins with the full list; later ones send only the changes. For example,
    // subscribed {1,2} and wanted {2,3} give subscribe [3] and unsubscribe [1].
    if (!joined_) return {{"request", "join"}, {"streams", feed_list(wanted)}};
    return {{"request", "update"},
            {"subscribe", feed_list(difference(wanted, subscribed_))},
            {"unsubscribe", feed_list(difference(subscribed_, wanted))}};
  }

  // Whether the feed was known here: one that was not cannot be the cause of the refusal.
  bool forget(std::uint64_t feed) {
    const bool listed = in_.publishers.erase(feed) > 0;
    const bool subscribed = subscribed_.erase(feed) > 0;
    // Returning false when neither held the feed keeps subscribe from resending the same refused
    // request forever.
    return listed || subscribed;
  }

  boost::asio::awaitable<VoiceResult<void>> follow_events() {
    // One poll round: publisher events from any sender update the list, and newly listed feeds are
    // subscribed on the next subscribe pass.
    auto reply = co_await poll_voice_events(in_.signaling);
    if (!reply) co_return std::move(reply).error();
    for (const auto* event : as_event_list(*reply)) {
      read_publishers_event(*event, in_.signaling.feed_id, in_.publishers);
      if (!from_sender(*event, in_.signaling.subscriber_handle)) continue;
      read_streams_event(*event, in_.publishers, participants_);
      // Drops entries whose account matches no listed publisher, so participants whose publisher
      // left are no longer reported.
      std::erase_if(participants_, [&](const auto& entry) {
        return std::ranges::none_of(in_.publishers, [&](const auto& publisher) {
          return publisher.second == entry.second;
        });
      });
      in_.participants.send(participants_);
      auto handled =
          co_await handle_subscriber_event(in_.signaling, in_.subscriber, *event, *in_.clock);
      if (!handled) co_return handled;
    }
    // A state source that is gone has nothing new to say; the media task notices the end.
    auto& state = in_.subscriber_state;
    // Only a changed state is read; a failed or closed subscriber connection ends the task with an
    // error.
    if (!state.is_closed() && state.has_changed()) {
      const auto now = state.read();
      if (now == webrtc::ConnectionState::failed || now == webrtc::ConnectionState::closed) {
        co_return VoiceError::server("Приём голоса прерван");
      }
    }
    co_return VoiceResult<void>{};
  }

  VoiceSubscriberInputs& in_;
  audio::ParticipantMap participants_;
  FeedSet subscribed_;
  bool joined_ = false;
};

}  // namespace

bool is_account_id(std::string_view id) {
  // Either letter case is accepted. Each byte reaches isxdigit as an unsigned char, so bytes above
  // 127 stay in the range it accepts.
  return id.size() == kAccountIdBytes && id.starts_with(kAccountPrefix) &&
         std::ranges::all_of(id.substr(kAccountPrefix.size()),
                             [](unsigned char c) { return std::isxdigit(c) != 0; });
}

void read_publishers_event(const JsonValue& event, std::uint64_t own_feed_id,
                           PublisherList& publishers) {
  const auto* data = detail::plugin_data(event);
  if (const auto* entries = detail::member(data, "publishers")) {
    if (const auto* array = entries->get<JsonValue::Array>()) {
      const auto read = std::min(array->size(), kPublisherEntriesRead);
      for (std::size_t i = 0; i < read; ++i) {
        const auto& entry = (*array)[i];
        const auto feed = detail::non_negative_at(entry.find("id"));
        if (!feed) continue;
        const auto* account = detail::string_at(detail::member(entry.find("metadata"), "user_id"));
        if (!account) account = detail::string_at(entry.find("display"));
        if (!account || *feed == own_feed_id || !is_account_id(*account)) continue;
        if (publishers.size() < kMaxPublishers || publishers.contains(*feed)) {
          publishers[*feed] = *account;
        }
      }
    }
  }
  // Both keys are checked in the same event, and each may name one feed to remove.
  for (const auto* key : {"leaving", "unpublished"}) {
    if (const auto feed = detail::non_negative_at(detail::member(data, key))) {
      publishers.erase(*feed);
    }
  }
}

void read_streams_event(const JsonValue& event, const PublisherList& publishers,
                        audio::ParticipantMap& participants) {
  const auto* streams = detail::member(detail::plugin_data(event), "streams");
  const auto* array = streams ? streams->get<JsonValue::Array>() : nullptr;
  if (!array) return;
  participants.clear();
  const auto read = std::min(array->size(), kMaxStreams);
  for (std::size_t i = 0; i < read && participants.size() < kMaxParticipants; ++i) {
    const auto& stream = (*array)[i];
    const auto* type = detail::string_at(stream.find("type"));
    if (!type || *type != "audio") continue;
    const auto feed = detail::non_negative_at(stream.find("feed_id"));
    const auto publisher = feed ? publishers.find(*feed) : publishers.end();
    if (publisher == publishers.end()) continue;
    const auto* mid = detail::string_at(stream.find("mid"));
    if (!mid || mid->size() > kMaxMidBytes) continue;
    participants[*mid] = publisher->second;
  }
}

boost::asio::awaitable<VoiceResult<void>> handle_subscriber_event(
    const RoomSignaling& signaling, std::shared_ptr<webrtc::PeerConnection> subscriber,
    const JsonValue& event, const runtime::Clock& clock) {
  const auto* streams = detail::member(detail::plugin_data(event), "streams");
  // Too many streams is an error rather than a truncation, and it ends the subscriber task.
  if (const auto* array = streams ? streams->get<JsonValue::Array>() : nullptr;
      array && array->size() > kMaxStreams) {
    co_return VoiceError::server("Обновляем голосовое соединение после смены участников");
  }
  const auto* jsep = event.find("jsep");
  const auto* type = detail::string_at(detail::member(jsep, "type"));
  // Events without an offer succeed with nothing done.
  if (!type || *type != "offer") co_return VoiceResult<void>{};
  const auto* sdp = detail::string_at(detail::member(jsep, "sdp"));
  if (!sdp) co_return VoiceError::server("Неверный SDP");
  // An offer that is too large or has too many m= lines is refused before it is applied.
  if (sdp->size() > kMaxOfferBytes || media_lines(*sdp) > kMaxOfferMediaLines) {
    co_return VoiceError::server("Голосовое соединение требует обновления");
  }
  if (auto applied = co_await subscriber->set_remote_description(webrtc::SdpType::offer, *sdp);
      !applied) {
    co_return applied;
  }
  // The answer is negotiated on the subscriber connection and returned to the server in a start
  // request.
  auto answer = co_await negotiate_sdp(subscriber, false, clock);
  if (!answer) co_return std::move(answer).error();
  nlohmann::json start{{"request", "start"}};
  nlohmann::json answer_jsep{{"type", "answer"}, {"sdp", std::move(*answer)}};
  auto started = co_await send_voice_message(signaling, kSubscriberTarget, std::move(start),
                                             std::move(answer_jsep));
  if (!started) co_return std::move(started).error();
  co_return VoiceResult<void>{};
}

boost::asio::awaitable<void> run_voice_subscriber(VoiceSubscriberInputs inputs) {
  VoiceError reason;
  {
    // The task holds a reference to inputs and is destroyed at the end of this block, before
    // teardown.
    SubscriberTask task(inputs);
    reason = co_await task.run();
  }
  // Audio is muted and silenced before the failure is reported; the results of the stop signal and
  // the event send are ignored.
  inputs.control->set_muted(true);
  inputs.control->set_sound_off(true);
  static_cast<void>(inputs.stop_sender.send());
  // Made before the wait: GCC 12 mishandles a temporary that lives across a suspension.
  VoiceEvent failed = event::Failed{std::move(reason)};
  static_cast<void>(co_await inputs.events.send(std::move(failed)));
  // Both connections close only after the failure event has been queued.
  co_await inputs.publisher->close();
  co_await inputs.subscriber->close();
}

}  // namespace qm::voice
