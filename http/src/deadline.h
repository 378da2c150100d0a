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
  auto [order, work_error, value, timer_error] =
      co_await asio::experimental::make_parallel_group(
          asio::co_spawn(executor, std::move(work), asio::deferred),
          asio::co_spawn(executor, clock.sleep_until(deadline), asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::deferred);
  // The timer only ever ends by firing or by being cancelled after the work won.
  static_cast<void>(timer_error);
  if (order[0] == 1) co_return std::nullopt;
  if (work_error) std::rethrow_exception(work_error);
  co_return std::optional<T>(std::move(value));
}

}  // namespace qm::http::detail
