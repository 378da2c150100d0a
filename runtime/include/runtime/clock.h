#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "runtime/detail/waker.h"

namespace qm::runtime {

class Clock;

namespace detail {

// Wakes a waker when its deadline comes; stops doing so when destroyed.
class DeadlineSubscription {
 public:
  virtual ~DeadlineSubscription() = default;
};

}  // namespace detail

// Ready once the clock reaches the deadline.
class DeadlineEvent {
 public:
  using value_type = std::monostate;

  DeadlineEvent(const Clock& clock, std::chrono::steady_clock::time_point deadline)
      : clock_(&clock), deadline_(deadline) {}

  std::optional<value_type> poll();
  void subscribe(const std::shared_ptr<detail::Waker>& waker);
  void unsubscribe(const std::shared_ptr<detail::Waker>& waker);

 private:
  const Clock* clock_;
  std::chrono::steady_clock::time_point deadline_;
  std::unique_ptr<detail::DeadlineSubscription> subscription_;
};

// The time source of everything that sleeps or waits with a deadline, so tests can drive time
// by hand. Must outlive the waits made from it.
class Clock {
 public:
  using duration = std::chrono::steady_clock::duration;
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;

  [[nodiscard]] virtual time_point now() const = 0;

  [[nodiscard]] DeadlineEvent deadline_event(time_point deadline) const {
    return DeadlineEvent(*this, deadline);
  }
  [[nodiscard]] boost::asio::awaitable<void> sleep_until(time_point deadline) const;
  [[nodiscard]] boost::asio::awaitable<void> sleep_for(duration delay) const;

  // For threads outside the runtime: blocks until done() holds or this clock reaches the
  // deadline, and returns done(). `waker` must be woken by whatever can make done() true.
  [[nodiscard]] bool block_until(time_point deadline, const std::shared_ptr<detail::Waker>& waker,
                                 const std::function<bool()>& done) const;

 private:
  friend class DeadlineEvent;

  // A null subscription is allowed for a blocking waker when real_time_limit() already ends the
  // block in time.
  [[nodiscard]] virtual std::unique_ptr<detail::DeadlineSubscription> subscribe(
      time_point deadline, const std::shared_ptr<detail::Waker>& waker) const = 0;
  // The real steady time after which a blocked thread must look at this clock again.
  [[nodiscard]] virtual time_point real_time_limit(time_point deadline) const = 0;
};

// std::chrono::steady_clock, with Asio timers on the waiting task's executor.
class SteadyClock final : public Clock {
 public:
  [[nodiscard]] time_point now() const override { return std::chrono::steady_clock::now(); }

 private:
  [[nodiscard]] std::unique_ptr<detail::DeadlineSubscription> subscribe(
      time_point deadline, const std::shared_ptr<detail::Waker>& waker) const override;
  [[nodiscard]] time_point real_time_limit(time_point deadline) const override { return deadline; }
};

// Time that moves only when a test calls advance(). Thread-safe.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(time_point start = time_point{}) : now_(start) {}

  [[nodiscard]] time_point now() const override;
  // Moves time on and wakes every sleeper whose deadline has come, earliest deadline first
  // (sleepers with the same deadline in the order they started waiting).
  void advance(duration delta);
  // Blocks until at least `count` waits are parked on this clock, so that a test advances time
  // only once a thread outside the runtime has started its timed wait.
  void wait_for_sleepers(std::size_t count) const;

 private:
  class Sleeper;
  using Key = std::pair<time_point, std::uint64_t>;

  [[nodiscard]] std::unique_ptr<detail::DeadlineSubscription> subscribe(
      time_point deadline, const std::shared_ptr<detail::Waker>& waker) const override;
  [[nodiscard]] time_point real_time_limit(time_point) const override { return time_point::max(); }

  mutable std::mutex mutex_;
  mutable std::condition_variable sleeper_added_;
  time_point now_;
  mutable std::uint64_t next_sleeper_ = 0;
  mutable std::map<Key, std::weak_ptr<detail::Waker>> sleepers_;
};

}  // namespace qm::runtime
