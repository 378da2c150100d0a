#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace qm::client::network {

// Requests from the UI thread to the network worker. The order of the alternatives is the
// command's tag (0 to 14).
struct ChangeServer {
  std::string server_url;  // normalised
  std::string nickname;
};
struct ChangeNickname {
  std::string nickname;  // trimmed
};
struct SelectChannel {
  std::string channel_id;
};
struct SendMessage {
  // Set by the composer while this message is handled; the worker clears it when done.
  std::shared_ptr<std::atomic<bool>> in_flight;
  std::string body;  // as typed, not trimmed
};
struct CreateChannel {
  std::string name;
};
struct CreateInvite {
  std::uint32_t max_uses = 1;  // 1 to 1000
};
struct RedeemInvite {
  std::string invite;  // a bare token or an invite link
};
// The three destructive commands name the channel the user was looking at when raising
// them: the worker's current channel may have changed by the time it handles them.
struct RemoveMember {
  std::string channel_id;
  std::string member_id;
};
struct RevokeAllInvites {
  std::string channel_id;
};
struct DeleteChannel {
  std::string channel_id;
};
struct ApplyAudioDevices {
  std::optional<std::string> input_device;  // absent: the system default
  std::optional<std::string> output_device;
};
struct ToggleVoice {};
struct ToggleMute {};
struct ToggleSound {};
struct Shutdown {};

using WorkerCommand =
    std::variant<ChangeServer, ChangeNickname, SelectChannel, SendMessage, CreateChannel,
                 CreateInvite, RedeemInvite, RemoveMember, RevokeAllInvites, DeleteChannel,
                 ApplyAudioDevices, ToggleVoice, ToggleMute, ToggleSound, Shutdown>;

inline constexpr std::size_t kCommandQueueCapacity = 32;

}  // namespace qm::client::network
