#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/api.h"

namespace boost::asio {
class io_context;
}

// The voice endpoints relayed to a Janus media server. Each ticket is one Janus session with a
// publisher and a subscriber handle in its channel's room; the relay polls the session's events
// for the client, lets only the allowed messages through with the server's own identity in them,
// and keeps the channel's voice roster.
//
// Thread contract: lives on the server's io_context thread, like the Api.
namespace qm::devserver {

struct VoiceOptions {
  std::string janus_url;  // "http://127.0.0.1:8088/janus"
  std::string admin_key;  // the VideoRoom's admin_key: rooms are created with it
  // A client's events poll is answered with [] after this; clients give up after 40 s.
  std::chrono::milliseconds events_wait{std::chrono::seconds(25)};
  // A ticket whose events nobody fetched for this long is lost.
  std::chrono::milliseconds unpolled_limit{std::chrono::seconds(60)};
  // How long a message waits for Janus's event after an "ack"; clients allow a mute 3 s.
  std::chrono::milliseconds answer_wait{std::chrono::seconds(2)};
  // Janus ends a session after 60 s without a request.
  std::chrono::milliseconds keepalive_interval{std::chrono::seconds(25)};
};

enum class TicketState {
  unknown,  // never issued, or issued to someone else
  open,
  lost,    // its media-server session failed: requests get 502 until it is closed
  closed,  // closed by its owner or replaced by the owner's newer join
};

struct VoiceRosterEntry {
  std::string user_id;
  bool muted = false;
};

class VoiceRelay {
 public:
  // Called whenever a channel's roster changed.
  using ChangeHandler = std::function<void(const std::string& channel_id)>;

  // Null when the Janus URL is unusable.
  [[nodiscard]] static std::unique_ptr<VoiceRelay> create(boost::asio::io_context& io,
                                                          VoiceOptions options,
                                                          ChangeHandler on_change);
  VoiceRelay(const VoiceRelay&) = delete;
  VoiceRelay& operator=(const VoiceRelay&) = delete;
  ~VoiceRelay();

  // The ticket as `user_id` may see it.
  [[nodiscard]] TicketState state(std::string_view ticket, std::string_view user_id) const;

  // Open tickets whose publisher has joined, in the order they joined the channel.
  [[nodiscard]] std::vector<VoiceRosterEntry> roster(std::string_view channel_id) const;

  // Closes the tickets joined with this session (its owner logged out).
  void release_session(std::string_view session_key);

  [[nodiscard]] boost::asio::awaitable<Response> complete(VoiceCall call);

  // Closes every ticket and ends every wait; the media-server sessions are destroyed on the way
  // out.
  void stop();

  struct Impl;

 private:
  explicit VoiceRelay(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::devserver
