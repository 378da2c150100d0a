#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/src/network/api.h"
#include "client/src/network/records.h"

namespace qm::client::network {

class UiUpdates;

// Everything the window shows of the server at one moment; built whole by each load and moved
// to the UI thread, never patched.
struct WorkspaceSnapshot {
  std::vector<Channel> channels;  // in the server's order
  std::string user_id;
  std::vector<Message> messages;  // the current channel's latest 100, as the server lists them
  std::vector<VoiceMember> voice_members;
  std::vector<Member> members;
  std::optional<Channel> current_channel;
  std::map<std::string, std::uint16_t> user_volumes;  // account id to percent
  bool is_admin = false;
};

inline constexpr int kMessagesPerLoad = 100;

// Reads the channel list, settles the current channel (kept when still listed, else the first
// channel, else none), reads its messages and members at the same time and then its voice
// roster, and posts one snapshot. Writes the channel list and current channel id into the
// session as it goes. A failed voice roster only leaves the roster empty; any other failure
// ends the load with nothing posted.
[[nodiscard]] boost::asio::awaitable<ApiResult<void>> load_workspace(
    ServerSession& session, UiUpdates& ui,
    const std::map<std::string, std::uint16_t>& user_volumes);

// "{server}/v1/events?after={revision}".
[[nodiscard]] std::string events_url(const ServerSession& session);

// One long-poll of the event feed: the server's revision once it differs from the one asked
// about, or when the server stops holding the request. Runs as a task of its own, sharing only
// the client.
[[nodiscard]] boost::asio::awaitable<ApiResult<std::uint64_t>> poll_events(
    std::string url, std::string token, std::shared_ptr<const http::Client> client);

}  // namespace qm::client::network
