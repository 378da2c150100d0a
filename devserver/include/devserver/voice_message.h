#pragma once

#include <boost/system/result.hpp>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The signalling messages a voice client may send to its media-server handles. Only these pass:
// what could reach other participants or the room itself (kick, destroy, forwarding, listing),
// and every identity the client might claim, never reach the media server. The server puts in
// the room, the feed id and the account id itself.
namespace qm::devserver {

inline constexpr std::size_t kMaxVoiceMessageBytes = 128 * 1024;
inline constexpr std::size_t kMaxVoiceSdpBytes = 65536;
// A room has 16 publishers, so a client receives at most 15 feeds.
inline constexpr std::size_t kMaxVoiceFeeds = 15;

enum class VoiceTarget { publisher, subscriber };

struct VoiceMessage {
  enum class Kind {
    publish,    // publisher "joinandconfigure" with the offer
    configure,  // publisher "configure": mute and unmute
    subscribe,  // subscriber "join"
    update,     // subscriber "update"
    start,      // subscriber "start" with the answer
  };

  Kind kind = Kind::publish;
  bool audio = true;                         // configure
  std::vector<std::uint64_t> feeds{};        // subscribe: the feeds; update: those to subscribe
  std::vector<std::uint64_t> unsubscribe{};  // update
  std::string sdp{};                         // publish: the offer; start: the answer

  [[nodiscard]] VoiceTarget target() const noexcept {
    return kind == Kind::publish || kind == Kind::configure ? VoiceTarget::publisher
                                                            : VoiceTarget::subscriber;
  }
};

// The message, or the text of the 400 that refuses it.
[[nodiscard]] boost::system::result<VoiceMessage, std::string> parse_voice_message(
    std::string_view body);

// What the server knows and the client never says.
struct VoiceIdentity {
  std::uint64_t room_id = 0;
  std::uint64_t feed_id = 0;
  std::string account_id{};
  // The private id the room gave this client's publisher, once it has joined.
  std::optional<std::uint64_t> private_id{};
};

// The media server's "body" and "jsep" for the message.
struct JanusMessage {
  nlohmann::json body;
  std::optional<nlohmann::json> jsep{};
};

[[nodiscard]] JanusMessage janus_message(const VoiceMessage& message,
                                         const VoiceIdentity& identity);

}  // namespace qm::devserver
