/*
 * Relays clients' voice calls to a Janus server over HTTP. Each join gets a Ticket that owns one
 * Janus session with a publisher handle and a subscriber handle. join creates these and the
 * channel's room, then starts two coroutines per ticket. poll_janus long-polls Janus and routes
 * each event either to the message call waiting on its transaction or into the ticket's queue.
 * look_after sends keepalives and loses the ticket once its client stops polling. Clients reach
 * message, events and close through complete. A ticket goes from open to lost or closed, and end
 * stops its tasks and destroys its Janus session.
 */
#include "devserver/voice_relay.h"

#include <sodium.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <deque>
#include <exception>
#include <iostream>
#include <list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <utility>

#include "devserver/auth.h"
#include "event_queue.h"
#include "janus_client.h"
#include "runtime/clock.h"

namespace qm::devserver {
namespace {

namespace asio = boost::asio;
using nlohmann::json;
using voice::JanusClient;
using voice::JanusFailure;
using SteadyTime = std::chrono::steady_clock::time_point;

// Awaited operations then yield an (error, result) tuple instead of throwing, so a cancelled timer
// wait simply resumes.
constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kTicketBytes = 32;
// Janus's ids are JSON numbers, so they stay within what a double holds exactly.
constexpr std::uint64_t kMaxJanusId = (std::uint64_t{1} << 53) - 1;
constexpr int kRoomPublishers = 16;
constexpr std::uint64_t kRoomExists = 427;
// Closed tickets are remembered so that their owner hears 410, not 404; the oldest are forgotten
// first.
constexpr std::size_t kMaxClosedTickets = 4096;

// Draws random ids until a non-zero one appears, so the result lies in 1 to kMaxJanusId.
std::uint64_t random_janus_id() {
  std::uint64_t id = 0;
  while (id == 0) {
    randombytes_buf(&id, sizeof id);
    // Only the low 53 bits are kept. For example, a draw of all ones becomes 2^53 - 1.
    id &= kMaxJanusId;
  }
  return id;
}

Response error_response(unsigned status, const char* text) {
  return {status, json{{"error", text}}.dump()};
}

Response unreachable_response() { return error_response(502, "Медиасервер недоступен"); }

Response gone_response() { return error_response(410, "Голосовой билет закрыт"); }

// Completion handler of the spawned tasks: ends quietly on success or cancellation and writes
// other std::exception failures to stderr.
void report_failure(std::exception_ptr failure) {
  if (!failure) {
    return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const boost::system::system_error& e) {
    // A ticket's tasks end by cancellation when it closes.
    if (e.code() != asio::error::operation_aborted) {
      std::cerr << "quillmoor-devserver: voice relay task failed: " << e.what() << '\n';
    }
  } catch (const std::exception& e) {
    std::cerr << "quillmoor-devserver: voice relay task failed: " << e.what() << '\n';
  }
}

// A message waiting for Janus's event with its transaction.
struct PendingAnswer {
  // Set at most once, by on_event, which then cancels timer to wake the waiting call.
  std::optional<json> event;
  // Points at a timer on the frame of the message call that registered this entry. message erases
  // the entry before that frame ends.
  asio::steady_timer* timer = nullptr;
};

// Per-join state. It is shared between the tickets map and each running coroutine, so it stays
// alive after close erases it from the map.
struct Ticket {
  Ticket(asio::io_context& io) : housekeeping(io) {}

  std::string id;
  std::string user_id;
  // release_session closes every ticket that carries the given key.
  std::string session_key;
  std::string channel_id;
  // Taken from next_sequence, so a later join always has a larger value.
  std::uint64_t sequence = 0;  // join order, for the roster
  std::uint64_t janus_session = 0;
  std::uint64_t publisher_handle = 0;
  std::uint64_t subscriber_handle = 0;
  // A random id sent to Janus as the publisher's feed id when it joins.
  std::uint64_t feed_id = 0;
  std::uint64_t room_id = 0;

  TicketState state = TicketState::open;
  bool publisher_joined = false;
  bool muted = false;
  // Copied from the publisher's "joined" event and passed along on the subscriber's join.
  std::optional<std::uint64_t> private_id;

  // Events not claimed by a waiting message call. events hands them to the client.
  voice::EventQueue queue;
  // Timers of the events calls now waiting. Each call removes its own entry after it wakes.
  std::list<asio::steady_timer*> poll_waiters;
  // Number of events calls in progress. look_after does not lose the ticket while this is above
  // zero.
  int active_polls = 0;
  SteadyTime last_poll_end{};
  SteadyTime last_keepalive{};
  // Transactions of message calls waiting for their event, pointing into those calls' frames.
  std::unordered_map<std::string, PendingAnswer*> pending;
  // Mute requests by transaction: the audio state they ask for, recorded once Janus confirms.
  std::unordered_map<std::string, bool> configures;

  // Bound to poll_janus's co_spawn, so end can abort an in-flight long-poll.
  asio::cancellation_signal poll_cancel;
  // look_after sleeps on this timer, and end cancels it to stop that task.
  asio::steady_timer housekeeping;

  // Only cancels the timers. Each woken events loop then rechecks the queue and the ticket state
  // itself.
  void wake_polls() {
    for (asio::steady_timer* timer : poll_waiters) timer->cancel();
  }
};

}  // namespace

// Holds all relay state. The coroutines below read and change it between their awaits.
struct VoiceRelay::Impl {
  Impl(asio::io_context& io, VoiceOptions options, ChangeHandler on_change)
      : io(io), options(std::move(options)), on_change(std::move(on_change)) {}

  asio::io_context& io;
  VoiceOptions options;
  ChangeHandler on_change;
  runtime::SteadyClock clock;  // the HTTP client's time-outs
  std::optional<JanusClient> janus;
  std::map<std::string, std::shared_ptr<Ticket>> tickets;  // open and lost
  std::unordered_map<std::string, std::string> closed;     // ticket to owner
  // The insertion order of closed, so the oldest entry can be forgotten first.
  std::deque<std::string> closed_order;
  std::unordered_map<std::string, std::uint64_t> rooms;  // channel to room id
  // Source of Ticket::sequence, which orders the roster.
  std::uint64_t next_sequence = 0;
  // Set by stop. join checks it after its awaits, so a join that finishes during shutdown destroys
  // its session instead of adding a ticket.
  bool stopping = false;

  // Each spawned task reports through report_failure instead of rethrowing.
  void spawn(asio::awaitable<void> task) { asio::co_spawn(io, std::move(task), report_failure); }

  // Stops the ticket's tasks and waits and gives its Janus session back.
  void end(Ticket& ticket) {
    // Callers set state before calling end. Each woken task checks state and returns, and a
    // pending message call sees its wait cut short.
    ticket.poll_cancel.emit(asio::cancellation_type::terminal);
    ticket.housekeeping.cancel();
    ticket.wake_polls();
    for (auto& [transaction, answer] : ticket.pending) answer->timer->cancel();
    // end is not a coroutine, so the session is destroyed by a task of its own.
    spawn(janus->destroy(ticket.janus_session));
  }

  // Acts only on an open ticket. A lost ticket stays in tickets, so state still reports it and
  // calls on it get 502 until close or stop removes it.
  void lose(Ticket& ticket) {
    if (ticket.state != TicketState::open) {
      return;
    }
    // Read before the state changes. The roster shows only open, joined tickets, so listeners need
    // a change notice only if the ticket was in it.
    const bool listed = ticket.publisher_joined;
    ticket.state = TicketState::lost;
    end(ticket);
    if (listed) on_change(ticket.channel_id);
  }

  // Works from any state and skips end for a lost ticket, since lose already ran it.
  void close(const std::shared_ptr<Ticket>& ticket) {
    const bool listed = ticket->state == TicketState::open && ticket->publisher_joined;
    const bool was_open = ticket->state == TicketState::open;
    ticket->state = TicketState::closed;
    if (was_open) end(*ticket);
    tickets.erase(ticket->id);
    closed.emplace(ticket->id, ticket->user_id);
    closed_order.push_back(ticket->id);
    // With the cap at 4096, closing the 4097th ticket forgets the first one, whose owner then gets
    // unknown instead of closed.
    if (closed_order.size() > kMaxClosedTickets) {
      closed.erase(closed_order.front());
      closed_order.pop_front();
    }
    if (listed) on_change(ticket->channel_id);
  }

  std::shared_ptr<Ticket> find(const std::string& id) const {
    const auto it = tickets.find(id);
    return it == tickets.end() ? nullptr : it->second;
  }

  // Handles one Janus event in three steps: a publisher "joined", a confirmation of a mute
  // request, then delivery either to a waiting message call or to the queue. A roster change is
  // reported once at the end.
  void on_event(Ticket& ticket, const json& event) {
    if (!event.is_object() || voice::janus_kind(event) == "keepalive") {
      return;
    }
    bool changed = false;
    const json* data = voice::plugin_data(event);
    // A missing sender yields an empty optional, which never equals the handle.
    if (data != nullptr && voice::unsigned_member(event, "sender") == ticket.publisher_handle &&
        voice::string_member(*data, "videoroom") == "joined") {
      ticket.private_id = voice::unsigned_member(*data, "private_id");
      // The roster changes only on the first "joined", so only that one counts as a change.
      changed = !ticket.publisher_joined;
      ticket.publisher_joined = true;
    }
    const std::string transaction = voice::string_member(event, "transaction");
    if (const auto configure = ticket.configures.find(transaction);
        !transaction.empty() && configure != ticket.configures.end()) {
      if (data != nullptr && voice::string_member(*data, "configured") == "ok" &&
          ticket.muted == configure->second) {
        ticket.muted = !configure->second;
        changed = changed || ticket.publisher_joined;
      }
      // Erased whether or not the request was confirmed, so each transaction can change muted at
      // most once.
      ticket.configures.erase(configure);
    }
    const auto waiting =
        transaction.empty() ? ticket.pending.end() : ticket.pending.find(transaction);
    // The first event for a waiting transaction goes to that call. A repeat event, or one without
    // a transaction, goes to the queue.
    if (waiting != ticket.pending.end() && !waiting->second->event) {
      waiting->second->event = event;
      waiting->second->timer->cancel();
    } else if (!ticket.queue.push(event.dump())) {
      lose(ticket);
      return;
    } else {
      ticket.wake_polls();
    }
    if (changed) on_change(ticket.channel_id);
  }

  asio::awaitable<void> poll_janus(std::shared_ptr<Ticket> ticket) {
    while (ticket->state == TicketState::open) {
      const auto reply = co_await janus->poll(ticket->janus_session);
      // The long-poll can outlast a close or a loss, so the reply is dropped in that case.
      if (ticket->state != TicketState::open) {
        co_return;
      }
      // Any failed reply or Janus error, a vanished session included, ends the ticket as lost.
      if (!reply || voice::janus_kind(*reply) == "error") {
        lose(*ticket);
        co_return;
      }
      if (reply->is_array()) {
        for (const json& event : *reply) {
          // An event earlier in the same batch may already have lost the ticket.
          if (ticket->state != TicketState::open) co_return;
          on_event(*ticket, event);
        }
      } else {
        on_event(*ticket, *reply);
      }
    }
  }

  // Keeps the Janus session alive and loses the ticket once its client stops polling.
  asio::awaitable<void> look_after(std::shared_ptr<Ticket> ticket) {
    while (ticket->state == TicketState::open) {
      const SteadyTime now = std::chrono::steady_clock::now();
      // While an events call is open, the unpolled deadline sits a full limit ahead, so only the
      // gaps between polls count. For example, with a 30 s limit and a 25 s keepalive interval, a
      // ticket whose last poll ended at t=0 wakes at 25 s to keep alive and at 30 s is lost unless
      // a poll came.
      const SteadyTime unpolled_due = ticket->active_polls > 0
                                          ? now + options.unpolled_limit
                                          : ticket->last_poll_end + options.unpolled_limit;
      const SteadyTime keepalive_due = ticket->last_keepalive + options.keepalive_interval;
      ticket->housekeeping.expires_at(std::min(unpolled_due, keepalive_due));
      // The wait's error, such as a cancel from end, is ignored. The state check below decides
      // what happens.
      co_await ticket->housekeeping.async_wait(kUseTuple);
      if (ticket->state != TicketState::open) {
        co_return;
      }
      const SteadyTime woke = std::chrono::steady_clock::now();
      // Measured with the wake time, since a poll may have started or ended during the wait.
      if (ticket->active_polls == 0 && woke >= ticket->last_poll_end + options.unpolled_limit) {
        lose(*ticket);
        co_return;
      }
      // keepalive_due still uses the last_keepalive from before the wait.
      if (woke >= keepalive_due) {
        ticket->last_keepalive = woke;
        json keepalive{{"janus", "keepalive"}};
        std::string path = "/" + std::to_string(ticket->janus_session);
        const auto reply = co_await janus->post(std::move(path), std::move(keepalive));
        // A failed keepalive on a ticket that closed meanwhile is ignored rather than losing it
        // again.
        if (ticket->state == TicketState::open && (!reply || voice::is_session_gone(*reply))) {
          lose(*ticket);
          co_return;
        }
      }
    }
  }

  // The channel's room, created with the admin key when Janus does not know it (first join, or
  // a restarted Janus).
  asio::awaitable<std::optional<std::uint64_t>> ensure_room(const std::string& channel_id,
                                                            std::string path) {
    auto known = rooms.find(channel_id);
    if (known != rooms.end()) {
      const std::uint64_t room = known->second;
      json exists{{"janus", "message"}, {"body", {{"request", "exists"}, {"room", room}}}};
      // A transport failure gives nullopt instead of trying a create against an unreachable
      // server.
      const auto reply = co_await janus->post(path, std::move(exists));
      if (!reply) {
        co_return std::nullopt;
      }
      const json* data = voice::plugin_data(*reply);
      // contains is checked first because nlohmann's const operator[] needs the key to be present.
      if (data != nullptr && data->contains("exists") && (*data)["exists"] == true) {
        co_return room;
      }
    }
    // An unknown channel gets a random id stored before the create request goes out, so another
    // join of that channel reuses it. A known room that Janus no longer has is recreated under the
    // same id.
    const std::uint64_t room = known != rooms.end()
                                   ? known->second
                                   : rooms.emplace(channel_id, random_janus_id()).first->second;
    json create{{"janus", "message"},
                {"body",
                 {{"request", "create"},
                  {"room", room},
                  {"admin_key", options.admin_key},
                  {"publishers", kRoomPublishers},
                  {"audiocodec", "opus"},
                  {"permanent", false},
                  {"is_private", true}}}};
    const auto reply = co_await janus->post(std::move(path), std::move(create));
    if (!reply) {
      co_return std::nullopt;
    }
    const json* data = voice::plugin_data(*reply);
    // Another join of the same channel may have created it meanwhile.
    if (data == nullptr || (voice::string_member(*data, "videoroom") != "created" &&
                            voice::unsigned_member(*data, "error_code") != kRoomExists)) {
      co_return std::nullopt;
    }
    co_return room;
  }

  asio::awaitable<Response> join(VoiceCall call) {
    // Creates the session, then the publisher handle, the subscriber handle and the room, each
    // step only if the one before it succeeded.
    const auto session = co_await janus->create_session();
    if (!session) {
      co_return unreachable_response();
    }
    const auto publisher = co_await janus->attach_videoroom(*session);
    // Starts as a copy of the publisher's result, so a failed publisher leaves subscriber failed
    // as well.
    auto subscriber = publisher;
    if (publisher) {
      subscriber = co_await janus->attach_videoroom(*session);
    }
    std::optional<std::uint64_t> room;
    if (publisher && subscriber) {
      std::string path = "/" + std::to_string(*session) + "/" + std::to_string(*publisher);
      room = co_await ensure_room(call.channel_id, std::move(path));
    }
    // stopping is read after the awaits, because stop may have run while they were pending.
    if (!room || stopping) {
      spawn(janus->destroy(*session));
      co_return unreachable_response();
    }

    // The user's older ticket in this channel ends with this join.
    std::vector<std::shared_ptr<Ticket>> older;
    for (const auto& [id, existing] : tickets) {
      if (existing->user_id == call.user_id && existing->channel_id == call.channel_id) {
        older.push_back(existing);
      }
    }
    for (const auto& ticket : older) close(ticket);

    auto ticket = std::make_shared<Ticket>(io);
    ticket->id = random_hex(kTicketBytes);
    ticket->user_id = std::move(call.user_id);
    ticket->session_key = std::move(call.session_key);
    ticket->channel_id = std::move(call.channel_id);
    ticket->sequence = next_sequence++;
    ticket->janus_session = *session;
    ticket->publisher_handle = *publisher;
    ticket->subscriber_handle = *subscriber;
    ticket->feed_id = random_janus_id();
    ticket->room_id = *room;
    // Both clocks start now, so the client has a full unpolled_limit to make its first events
    // poll.
    ticket->last_poll_end = ticket->last_keepalive = std::chrono::steady_clock::now();
    tickets.emplace(ticket->id, ticket);
    // Only poll_janus gets the cancellation slot. look_after stops through its housekeeping timer
    // instead.
    asio::co_spawn(io, poll_janus(ticket),
                   asio::bind_cancellation_slot(ticket->poll_cancel.slot(), report_failure));
    spawn(look_after(ticket));
    co_return Response{200, json{{"ticket", ticket->id},
                                 {"room_id", ticket->room_id},
                                 {"publisher_handle", ticket->publisher_handle},
                                 {"subscriber_handle", ticket->subscriber_handle},
                                 {"feed_id", ticket->feed_id}}
                                .dump()};
  }

  asio::awaitable<Response> message(std::shared_ptr<Ticket> ticket, const VoiceMessage& message) {
    const VoiceIdentity identity{.room_id = ticket->room_id,
                                 .feed_id = ticket->feed_id,
                                 .account_id = ticket->user_id,
                                 .private_id = ticket->private_id};
    JanusMessage janus_request = janus_message(message, identity);
    const std::string transaction = JanusClient::new_transaction();
    json request{{"janus", "message"},
                 {"body", std::move(janus_request.body)},
                 {"transaction", transaction}};
    if (janus_request.jsep) {
      request["jsep"] = std::move(*janus_request.jsep);
    }
    // Recorded before the post, so on_event can match a confirmation that arrives through the
    // long-poll before this call resumes.
    if (message.kind == VoiceMessage::Kind::configure) {
      ticket->configures[transaction] = message.audio;
    }
    const std::uint64_t handle = message.target() == VoiceTarget::publisher
                                     ? ticket->publisher_handle
                                     : ticket->subscriber_handle;
    // Registered before the request: the event may come through the long-poll before the ack.
    asio::steady_timer timer(io);
    // answer and timer live on this frame. pending points at them until the erase below, which
    // runs before they go away.
    PendingAnswer answer{.event = std::nullopt, .timer = &timer};
    ticket->pending[transaction] = &answer;

    std::string path = "/" + std::to_string(ticket->janus_session) + "/" + std::to_string(handle);
    const auto reply = co_await janus->post(std::move(path), std::move(request));
    // The wait happens only after an "ack" whose event has not yet come. Any other reply is
    // returned as it is.
    if (reply && voice::janus_kind(*reply) == "ack" && !answer.event &&
        ticket->state == TicketState::open) {
      timer.expires_after(options.answer_wait);
      // Ends after answer_wait, or earlier when on_event or end cancels the timer. The error is
      // ignored.
      co_await timer.async_wait(kUseTuple);
    }
    ticket->pending.erase(transaction);
    // Without a matching event the mute record is dropped, so a late confirmation lands in the
    // queue and leaves muted unchanged.
    if (!answer.event) {
      ticket->configures.erase(transaction);
    }
    // Only a transport failure or a vanished session loses the ticket. Janus's other refusals
    // reach the client with status 200 and Janus's body.
    if (!reply || voice::is_session_gone(*reply)) {
      lose(*ticket);
      co_return unreachable_response();
    }
    co_return Response{200, answer.event ? answer.event->dump() : reply->dump()};
  }

  asio::awaitable<Response> events(std::shared_ptr<Ticket> ticket) {
    const SteadyTime deadline = std::chrono::steady_clock::now() + options.events_wait;
    ++ticket->active_polls;
    // The loop stops when the queue has something, the ticket is no longer open, or the deadline
    // passes. Each pass waits on its own timer, listed in poll_waiters so wake_polls can cut it
    // short.
    while (ticket->queue.empty() && ticket->state == TicketState::open &&
           std::chrono::steady_clock::now() < deadline) {
      // Set to the absolute deadline, so repeated wakes never stretch the call past events_wait.
      asio::steady_timer timer(io, deadline);
      const auto entry = ticket->poll_waiters.insert(ticket->poll_waiters.end(), &timer);
      co_await timer.async_wait(kUseTuple);
      ticket->poll_waiters.erase(entry);
    }
    --ticket->active_polls;
    // look_after measures the unpolled limit from this moment.
    ticket->last_poll_end = std::chrono::steady_clock::now();
    // A ticket closed during the wait gives 410. A lost one gives 502.
    switch (ticket->state) {
      case TicketState::open:
        co_return Response{200, ticket->queue.take_reply()};
      case TicketState::closed:
        co_return gone_response();
      default:
        co_return unreachable_response();
    }
  }
};

VoiceRelay::VoiceRelay(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

VoiceRelay::~VoiceRelay() = default;

std::unique_ptr<VoiceRelay> VoiceRelay::create(asio::io_context& io, VoiceOptions options,
                                               ChangeHandler on_change) {
  // randombytes_buf, used by random_janus_id, needs libsodium to be initialised first.
  if (sodium_init() < 0) {
    return nullptr;
  }
  auto impl = std::make_unique<Impl>(io, std::move(options), std::move(on_change));
  // janus is declared after clock in Impl, so it is destroyed before the clock it was given.
  impl->janus = JanusClient::create(impl->options.janus_url, impl->clock);
  if (!impl->janus) {
    return nullptr;
  }
  return std::unique_ptr<VoiceRelay>(new VoiceRelay(std::move(impl)));
}

// A ticket belonging to another user reports unknown, the same as an id that never existed.
TicketState VoiceRelay::state(std::string_view ticket, std::string_view user_id) const {
  const std::string id(ticket);
  if (const auto open = impl_->find(id)) {
    return open->user_id == user_id ? open->state : TicketState::unknown;
  }
  const auto closed = impl_->closed.find(id);
  return closed != impl_->closed.end() && closed->second == user_id ? TicketState::closed
                                                                    : TicketState::unknown;
}

// Only open tickets whose publisher has joined are listed, in join order through sequence.
std::vector<VoiceRosterEntry> VoiceRelay::roster(std::string_view channel_id) const {
  std::vector<const Ticket*> listed;
  for (const auto& [id, ticket] : impl_->tickets) {
    if (ticket->channel_id == channel_id && ticket->state == TicketState::open &&
        ticket->publisher_joined) {
      listed.push_back(ticket.get());
    }
  }
  std::sort(listed.begin(), listed.end(),
            [](const Ticket* a, const Ticket* b) { return a->sequence < b->sequence; });
  std::vector<VoiceRosterEntry> roster;
  for (const Ticket* ticket : listed) roster.push_back({ticket->user_id, ticket->muted});
  return roster;
}

// Collected first because close erases from tickets.
void VoiceRelay::release_session(std::string_view session_key) {
  std::vector<std::shared_ptr<Ticket>> released;
  for (const auto& [id, ticket] : impl_->tickets) {
    if (ticket->session_key == session_key) released.push_back(ticket);
  }
  for (const auto& ticket : released) impl_->close(ticket);
}

boost::asio::awaitable<Response> VoiceRelay::complete(VoiceCall call) {
  if (call.kind == VoiceCall::Kind::join) {
    auto response = co_await impl_->join(std::move(call));
    co_return response;
  }
  const auto ticket = impl_->find(call.ticket);
  if (!ticket) {
    // Closed between the checks and now.
    co_return gone_response();
  }
  switch (call.kind) {
    case VoiceCall::Kind::message: {
      // A lost ticket answers 502 here. A closed one is no longer in tickets and got 410 above.
      if (ticket->state != TicketState::open) co_return unreachable_response();
      auto response = co_await impl_->message(ticket, *call.message);
      co_return response;
    }
    case VoiceCall::Kind::events: {
      if (ticket->state != TicketState::open) co_return unreachable_response();
      auto response = co_await impl_->events(ticket);
      co_return response;
    }
    case VoiceCall::Kind::close:
      // Also accepts a lost ticket, which is then recorded as closed.
      impl_->close(ticket);
      co_return Response{200, "{}"};
    // join was handled before the lookup, so this case only completes the switch.
    case VoiceCall::Kind::join:
      break;
  }
  co_return unreachable_response();
}

// Open tickets are marked closed and ended. Lost ones were ended when they were lost. All tickets
// are then dropped without entering the closed map.
void VoiceRelay::stop() {
  impl_->stopping = true;
  for (const auto& [id, ticket] : impl_->tickets) {
    if (ticket->state == TicketState::open) {
      ticket->state = TicketState::closed;
      impl_->end(*ticket);
    }
  }
  impl_->tickets.clear();
}

}  // namespace qm::devserver
