#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio/playback_mixer.h"
#include "http/client.h"
#include "platform/audio/device_layer.h"
#include "readers/json_value.h"
#include "runtime/join_handle.h"
#include "voice/individual/voice_event.h"
#include "voice/individual/voice_room.h"
#include "voice/signaling/room_signaling.h"
#include "voice/webrtc/peer_connection.h"

namespace qm::voice {

// How long the media server may take to answer the publisher's offer, from the reply of
// "joinandconfigure".
inline constexpr std::chrono::seconds kPublishLimit{25};
// How long the publisher connection may take to come up, from applying the answer.
inline constexpr std::chrono::seconds kAnswerLimit{20};

struct IceServer {
  std::vector<std::string> urls;
  std::string username;
  std::string credential;
};

// Builds one peer connection: webrtcbin in the program, a fake in tests.
using PeerConnectionFactory =
    std::function<boost::asio::awaitable<VoiceResult<std::shared_ptr<webrtc::PeerConnection>>>(
        const std::vector<IceServer>&)>;

// Everything one voice attempt needs; the join keeps it for its whole run.
struct VoiceJoinSettings {
  std::string server_url;  // may end in "/"
  std::string token;       // a credential: never logged
  std::string channel_id;
  std::vector<IceServer> ice_servers;        // the worker hands in none
  http::TrustConfig trust;                   // with the built-in root for the built-in server
  std::optional<std::string> input_device;   // none: the system default
  std::optional<std::string> output_device;  // none: the system default
  std::uint16_t microphone_volume = 100;     // percent
  bool muted = false;
  bool sound_off = false;
  VoiceEventSender events;
  audio::VolumeMap user_volumes;
  // From outside the voice library.
  platform::audio::HostFactory audio_hosts;
  PeerConnectionFactory peer_connections;
  RoomRuntime runtime;
};

// The reply of the join request.
struct Ticket {
  std::string ticket;
  std::uint64_t room_id = 0;
  std::uint64_t publisher_handle = 0;
  std::uint64_t subscriber_handle = 0;
  std::uint64_t feed_id = 0;
};

// An object with the five members (any order, others ignored, none twice) or an array of the
// five values in order; numbers are non-negative integers. Nothing is checked beyond the types.
[[nodiscard]] std::optional<Ticket> read_ticket(const readers::JsonValue& reply);

// The join request's outcome as the join ends with it: a refusal as it came, except that a
// Server text holding "UPGRADE_REQUIRED" anywhere means participants of an older version; else
// the ticket, when it reads and checks.
[[nodiscard]] VoiceResult<Ticket> read_join_reply(VoiceResult<readers::JsonValue> reply);

// Checks the server address, makes the attempt's HTTP client, asks for a ticket and checks it.
[[nodiscard]] boost::asio::awaitable<VoiceResult<RoomSignaling>> request_voice_ticket(
    const VoiceJoinSettings& settings);

// The whole join: ticket, both connections, the offer and its answer, the connected publisher,
// the audio, the room's tasks and the initial mute. Whatever a failure or an abort leaves on
// the media server is given back by a detached close task.
[[nodiscard]] boost::asio::awaitable<VoiceResult<VoiceRoom>> join_individual_voice(
    VoiceJoinSettings settings);

// The body of the worker's voice connect task.
[[nodiscard]] boost::asio::awaitable<VoiceResult<VoiceRoom>> voice_connect_task(
    VoiceJoinSettings settings);

// The network worker's voice state.
struct VoiceConnection {
  struct Idle {};
  struct Connecting {
    runtime::JoinHandle<VoiceResult<VoiceRoom>> task;
  };
  struct Live {
    VoiceRoom room;
  };

  std::variant<Idle, Connecting, Live> state;
};

// Hands the volumes to a live room's mixer; any other state drops them.
void update_user_volumes(VoiceConnection& connection, audio::VolumeMap volumes);

}  // namespace qm::voice
