/*
 * Loads one complete view of the server for the window, and builds the event-feed long-poll.
 * load_workspace first writes the channel list and the settled current channel id into the
 * session. It then fetches that channel's messages and members at the same time, through a
 * parallel group whose completion condition cancels the other request at the first failure, and
 * afterwards fetches the voice roster. It hands the finished snapshot to the UI in one call.
 * events_url and poll_events go together: the URL carries the session's revision, and the poll
 * returns the server's revision as a plain number for the caller to compare.
 */
#include "client/src/network/workspace.h"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <exception>

#include "client/src/network/ui_updates.h"

namespace qm::client::network {
namespace {

using boost::system::in_place_error;

// Ends the pair of requests at the first failure: the other is cancelled, not waited for.
struct UntilFirstFailure {
  // The parallel group calls this as each request finishes. Terminal cancellation on an exception
  // or a failed ApiResult stops the request still running; none lets the group wait for both.
  template <class T>
  boost::asio::cancellation_type_t operator()(const std::exception_ptr& error,
                                              const ApiResult<T>& result) const {
    return error || !result ? boost::asio::cancellation_type::terminal
                            : boost::asio::cancellation_type::none;
  }
};

}  // namespace

boost::asio::awaitable<ApiResult<void>> load_workspace(
    ServerSession& session, UiUpdates& ui,
    const std::map<std::string, std::uint16_t>& user_volumes) {
  // Requests are built before they are awaited: g++ 12 mishandles string literals inside a
  // co_await expression.
  auto channels_request = session_request(session, http::Method::get, "/v1/channels");
  auto channels = co_await send_request<Channels>(*session.client, std::move(channels_request));
  // A failed channel read returns before the session is touched, so the previous channel list and
  // current id stay as they were.
  if (!channels) co_return ApiResult<void>(in_place_error, channels.error());
  session.channels = std::move(channels->channels);

  const auto& list = session.channels;
  auto current = std::find_if(list.begin(), list.end(), [&](const Channel& channel) {
    return channel.id == session.current_channel_id;
  });
  // If the remembered channel is no longer listed, the first channel is used. Example: with
  // channels [a, b] and current id "c", the current channel becomes a and the id becomes "a". With
  // an empty list the id becomes empty and `current` stays at end, so the snapshot carries no
  // current channel, messages, members or voice roster.
  if (current == list.end()) {
    current = list.begin();
    session.current_channel_id = list.empty() ? std::string() : list.front().id;
  }

  WorkspaceSnapshot snapshot;
  if (current != list.end()) {
    snapshot.current_channel = *current;
    const std::string path = channel_path(session);
    auto messages_request = session_request(
        session, http::Method::get, path + "/messages?limit=" + std::to_string(kMessagesPerLoad));
    auto members_request = session_request(session, http::Method::get, path + "/members");
    // All three requests are built before any of them is sent.
    auto voice_request =
        session_request(session, http::Method::get,
                        "/v2/channels/" + path_segment(session.current_channel_id) + "/voice");
    auto executor = co_await boost::asio::this_coro::executor;
    auto both = boost::asio::experimental::make_parallel_group(
        boost::asio::co_spawn(executor,
                              send_request<Messages>(*session.client, std::move(messages_request)),
                              boost::asio::deferred),
        boost::asio::co_spawn(executor,
                              send_request<Members>(*session.client, std::move(members_request)),
                              boost::asio::deferred));
    // Not a structured binding: g++ 12 destroys such bindings of a co_await result twice.
    auto results = co_await std::move(both).async_wait(UntilFirstFailure{}, boost::asio::deferred);
    // The wait result is laid out as (completion order, messages exception, messages result,
    // members exception, members result), which is why indexes 1 to 4 are used.
    auto& messages = std::get<2>(results);
    auto& members = std::get<4>(results);
    // The loop walks the requests in completion order, so the first one to finish with a failure
    // decides the returned error. An exception from either coroutine is rethrown rather than
    // turned into an ApiResult.
    for (std::size_t which : std::get<0>(results)) {
      const auto& error = which == 0 ? std::get<1>(results) : std::get<3>(results);
      if (error) std::rethrow_exception(error);
      if (which == 0 && !messages) co_return ApiResult<void>(in_place_error, messages.error());
      if (which == 1 && !members) co_return ApiResult<void>(in_place_error, members.error());
    }
    // This is reached only when neither request failed, so both results hold values.
    snapshot.messages = std::move(messages->messages);
    snapshot.members = std::move(members->members);

    // The voice roster is fetched only after both parallel reads succeed, not alongside them.
    auto voice = co_await send_request<VoiceMembers>(*session.client, std::move(voice_request));
    // A server without a voice roster still has a workspace.
    if (voice) snapshot.voice_members = std::move(voice->members);
  }

  // The channel list is copied, not moved, because the session keeps its list for the next load.
  snapshot.channels = session.channels;
  snapshot.user_id = session.user.id;
  snapshot.user_volumes = user_volumes;
  snapshot.is_admin = session.user.is_admin;
  // The snapshot is posted only on this success path; every earlier co_return leaves the UI
  // unchanged.
  ui.apply_snapshot(std::move(snapshot));
  co_return ApiResult<void>();
}

std::string events_url(const ServerSession& session) {
  return session.server_url + "/v1/events?after=" + std::to_string(session.revision);
}

// The URL, the token and a share of the client are taken by value, so the poll does not depend on
// the session staying alive while it waits.
boost::asio::awaitable<ApiResult<std::uint64_t>> poll_events(
    std::string url, std::string token, std::shared_ptr<const http::Client> client) {
  http::Request request{http::Method::get, std::move(url), std::move(token)};
  auto revision = co_await send_request<Revision>(*client, std::move(request));
  if (!revision) co_return ApiResult<std::uint64_t>(in_place_error, revision.error());
  co_return revision->revision;
}

}  // namespace qm::client::network
