#pragma once

#include <array>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>
#include <cstddef>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "runtime/detail/waker.h"

namespace qm::runtime {

// An event is something a coroutine can wait for: a queue item, a oneshot value, a watch change,
// a finished task, a deadline. Every event type has
//   using value_type = ...;
//   std::optional<value_type> poll();  // takes the value when ready; takes nothing otherwise
//   void subscribe(const std::shared_ptr<detail::Waker>&);    // wake when it may be ready
//   void unsubscribe(const std::shared_ptr<detail::Waker>&);
// Because poll() consumes only when it returns a value, an event that loses a select gives up
// nothing: a queue keeps its item, a oneshot its value, a watch its unseen change.
//
// A std::optional<Event> is a branch that may be disabled: when empty it never fires.

// Where each select starts polling. Every call moves the start on by one, so that one busy
// branch cannot starve the others; the first start is random unless given.
class Rotation {
 public:
  Rotation();
  explicit Rotation(std::size_t first) : next_(first) {}

  [[nodiscard]] std::size_t next(std::size_t branches) noexcept { return next_++ % branches; }

 private:
  std::size_t next_;
};

namespace detail {

template <class E>
struct Branch {
  using value_type = typename E::value_type;
  static std::optional<value_type> poll(E& event) { return event.poll(); }
  static void subscribe(E& event, const std::shared_ptr<Waker>& w) { event.subscribe(w); }
  static void unsubscribe(E& event, const std::shared_ptr<Waker>& w) { event.unsubscribe(w); }
};

template <class E>
struct Branch<std::optional<E>> {
  using value_type = typename E::value_type;
  static std::optional<value_type> poll(std::optional<E>& event) {
    return event ? event->poll() : std::nullopt;
  }
  static void subscribe(std::optional<E>& event, const std::shared_ptr<Waker>& w) {
    if (event) event->subscribe(w);
  }
  static void unsubscribe(std::optional<E>& event, const std::shared_ptr<Waker>& w) {
    if (event) event->unsubscribe(w);
  }
};

template <class... E>
using Fired = std::variant<typename Branch<E>::value_type...>;

template <std::size_t I, class Tuple, class Result>
bool poll_branch(Tuple& events, std::optional<Result>& fired) {
  using B = Branch<std::tuple_element_t<I, Tuple>>;
  if (auto value = B::poll(std::get<I>(events))) {
    fired.emplace(std::in_place_index<I>, std::move(*value));
    return true;
  }
  return false;
}

template <class Tuple, class Result, std::size_t... I>
std::optional<Result> poll_from(std::size_t start, Tuple& events, std::index_sequence<I...>) {
  using Poll = bool (*)(Tuple&, std::optional<Result>&);
  static constexpr std::array<Poll, sizeof...(I)> kPolls{&poll_branch<I, Tuple, Result>...};
  std::optional<Result> fired;
  for (std::size_t step = 0; step < kPolls.size(); ++step) {
    if (kPolls[(start + step) % kPolls.size()](events, fired)) {
      break;
    }
  }
  return fired;
}

// Keeps every branch subscribed while the select is parked; also on abort, when the coroutine
// frame unwinds or is destroyed.
template <class... E>
class Subscriptions {
 public:
  Subscriptions(std::tuple<E...>& events, std::shared_ptr<Waker> waker)
      : events_(events), waker_(std::move(waker)) {
    std::apply([this](auto&... event) { (Branch<E>::subscribe(event, waker_), ...); }, events_);
  }
  ~Subscriptions() {
    std::apply([this](auto&... event) { (Branch<E>::unsubscribe(event, waker_), ...); }, events_);
  }
  Subscriptions(const Subscriptions&) = delete;
  Subscriptions& operator=(const Subscriptions&) = delete;

 private:
  std::tuple<E...>& events_;
  std::shared_ptr<Waker> waker_;
};

template <class... E>
boost::asio::awaitable<Fired<E...>> select_from(std::size_t start, E... branches) {
  using Result = Fired<E...>;
  constexpr auto kIndexes = std::index_sequence_for<E...>{};
  std::tuple<E...> events{std::move(branches)...};
  auto waker = std::make_shared<Waker>(co_await boost::asio::this_coro::executor);
  for (;;) {
    if (auto fired = poll_from<std::tuple<E...>, Result>(start, events, kIndexes)) {
      co_return std::move(*fired);
    }
    Subscriptions<E...> subscribed(events, waker);
    // Polled again after subscribing: a value that came in between has already woken us.
    if (auto fired = poll_from<std::tuple<E...>, Result>(start, events, kIndexes)) {
      co_return std::move(*fired);
    }
    co_await waker->wait();
  }
}

}  // namespace detail

// Waits until one of the branches is ready and returns its value, with the branch's position as
// the variant's index:
//
//   auto fired = co_await select(rotation_, commands_.receive_event(), clock_.deadline_event(t));
//   switch (fired.index()) {
//     case 0: handle(std::get<0>(std::move(fired))); break;
//     case 1: ...
//   }
//
// Only the winner's value is taken; the other branches lose nothing. Must run in a runtime task
// (or on a single-threaded io_context). An abort ends the wait with operation_aborted.
template <class... E>
[[nodiscard]] boost::asio::awaitable<detail::Fired<E...>> select(Rotation& rotation,
                                                                 E... branches) {
  static_assert(sizeof...(E) > 0, "select needs at least one branch");
  return detail::select_from(rotation.next(sizeof...(E)), std::move(branches)...);
}

// Waits for one event; the awaitables of the channels and of the clock are made from this.
template <class E>
[[nodiscard]] boost::asio::awaitable<typename E::value_type> wait_event(E event) {
  auto fired = co_await detail::select_from(0, std::move(event));
  co_return std::get<0>(std::move(fired));
}

}  // namespace qm::runtime
