#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <exception>
#include <optional>
#include <utility>

#include "runtime/clock.h"

namespace qm::http::detail {

// Runs `work` until it ends or `clock` reaches `deadline`, whichever comes first; the loser is
// cancelled and awaited, so nothing of it outlives the call. nullopt means the time ran out.
// `work` reports its I/O failures as values: an exception from it is a bug and is rethrown.
template <class T>
boost::asio::awaitable<std::optional<T>> before_deadline(const runtime::Clock& clock,
                                                         runtime::Clock::time_point deadline,
                                                         boost::asio::awaitable<T> work) {
  namespace asio = boost::asio;
  auto executor = co_await asio::this_coro::executor;
  // Not a structured binding: g++ 12 destroys such bindings of a co_await result twice.
  auto results = co_await asio::experimental::make_parallel_group(
                     asio::co_spawn(executor, std::move(work), asio::deferred),
                     asio::co_spawn(executor, clock.sleep_until(deadline), asio::deferred))
                     .async_wait(asio::experimental::wait_for_one(), asio::deferred);
  // The timer (element 3) only ever ends by firing or by being cancelled after the work won.
  if (std::get<0>(results)[0] == 1) co_return std::nullopt;
  if (std::get<1>(results)) std::rethrow_exception(std::get<1>(results));
  co_return std::optional<T>(std::move(std::get<2>(results)));
}

}  // namespace qm::http::detail
