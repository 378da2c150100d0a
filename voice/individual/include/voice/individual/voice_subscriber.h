#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "audio/audio_control.h"
#include "audio/playback_mixer.h"
#include "audio/stop_channel.h"
#include "readers/json_value.h"
#include "runtime/clock.h"
#include "runtime/runtime.h"
#include "runtime/watch.h"
#include "voice/individual/voice_event.h"
#include "voice/signaling/room_signaling.h"
#include "voice/webrtc/peer_connection.h"

namespace qm::voice {

// The room's other publishers: feed id to account id ("qm_" and 64 hexadecimal digits).
using PublisherList = std::map<std::uint64_t, std::string>;

inline constexpr std::size_t kMaxPublishers = 15;
inline constexpr std::size_t kPublisherEntriesRead = 16;
inline constexpr std::size_t kMaxParticipants = 15;
inline constexpr std::size_t kMaxStreams = 32;
inline constexpr std::size_t kMaxOfferBytes = 65536;
inline constexpr std::size_t kMaxOfferMediaLines = 32;

// Whether `id` is an account id: "qm_" followed by 64 hexadecimal digits of either case.
[[nodiscard]] bool is_account_id(std::string_view id);

// Takes the event's publishers (the first 16 entries; never the own feed, never more than 15
// in the list) and its "leaving" and "unpublished" feeds into the list. Malformed entries are
// skipped.
void read_publishers_event(const readers::JsonValue& event, std::uint64_t own_feed_id,
                           PublisherList& publishers);

// Rebuilds the participant map from the event's "streams" array, when it has one: audio streams
// of listed publishers with a mid of at most 32 bytes, from the first 32 entries, 15 at most.
void read_streams_event(const readers::JsonValue& event, const PublisherList& publishers,
                        audio::ParticipantMap& participants);

// Answers the media server's offer for the subscriber connection, when the event holds one.
[[nodiscard]] boost::asio::awaitable<VoiceResult<void>> handle_subscriber_event(
    const RoomSignaling& signaling, std::shared_ptr<webrtc::PeerConnection> subscriber,
    const readers::JsonValue& event, const runtime::Clock& clock);

struct VoiceSubscriberInputs {
  RoomSignaling signaling;
  std::shared_ptr<webrtc::PeerConnection> subscriber;
  runtime::WatchReceiver<webrtc::ConnectionState> subscriber_state;
  VoiceEventSender events;
  std::shared_ptr<audio::AudioControl> control;
  audio::AudioStopSender stop_sender;
  std::shared_ptr<webrtc::PeerConnection> publisher;
  runtime::WatchSender<audio::ParticipantMap> participants;
  PublisherList publishers;               // what the join saw
  const runtime::Clock* clock = nullptr;  // outlives the task
};

// Follows the room's events, subscribes to every other publisher and keeps the participant map.
// When something fails it silences the audio, stops the audio thread, waits to queue Failed and
// closes the publisher, then the subscriber. An abort ends it at its wait without any of that.
[[nodiscard]] boost::asio::awaitable<void> run_voice_subscriber(VoiceSubscriberInputs inputs);

}  // namespace qm::voice
