/*
 * Implements deadline waits on two clocks. A DeadlineEvent is ready once its clock's now() reaches
 * the deadline, and it subscribes through the clock. SteadyClock backs a subscription with an asio
 * timer on the waker's executor. ManualClock keeps sleepers in an ordered map and wakes the due
 * ones when advance moves time forward. block_until serves plain threads and loops on the waker
 * until done or the deadline.
 */
#include "runtime/clock.h"

#include <boost/asio/steady_timer.hpp>
#include <vector>

#include "runtime/select.h"

namespace qm::runtime {

std::optional<DeadlineEvent::value_type> DeadlineEvent::poll() {
  // Reaching the deadline exactly counts as ready.
  if (clock_->now() >= deadline_) return value_type{};
  return std::nullopt;
}

void DeadlineEvent::subscribe(const std::shared_ptr<detail::Waker>& waker) {
  // Each subscribe replaces the previous subscription; destroying it cancels the timer or removes
  // the sleeper.
  subscription_ = clock_->subscribe(deadline_, waker);
}

void DeadlineEvent::unsubscribe(const std::shared_ptr<detail::Waker>&) { subscription_.reset(); }

boost::asio::awaitable<void> Clock::sleep_until(time_point deadline) const {
  co_await wait_event(deadline_event(deadline));
}

boost::asio::awaitable<void> Clock::sleep_for(duration delay) const {
  co_await wait_event(deadline_event(now() + delay));
}

bool Clock::block_until(time_point deadline, const std::shared_ptr<detail::Waker>& waker,
                        const std::function<bool()>& done) const {
  auto timeout = deadline_event(deadline);
  timeout.subscribe(waker);
  // A wake may come from the done condition or from the deadline, so both are checked again on
  // every pass.
  while (!done() && now() < deadline) {
    waker->block_until(real_time_limit(deadline));
  }
  timeout.unsubscribe(waker);
  // done() is checked once more, so a completion that lands right at the deadline still counts.
  return done();
}

namespace {

// Created and destroyed by the waiting coroutine, on the waker's executor, like its timer.
class TimerSubscription final : public detail::DeadlineSubscription {
 public:
  TimerSubscription(Clock::time_point deadline, const std::shared_ptr<detail::Waker>& waker)
      : timer_(waker->executor(), deadline) {
    // A weak handle keeps the pending timer from holding the waker alive.
    timer_.async_wait([weak = std::weak_ptr(waker)](const boost::system::error_code& ec) {
      if (ec) return;  // cancelled: the select is over
      if (auto waker = weak.lock()) waker->wake();
    });
  }

 private:
  boost::asio::steady_timer timer_;
};

}  // namespace

std::unique_ptr<detail::DeadlineSubscription> SteadyClock::subscribe(
    time_point deadline, const std::shared_ptr<detail::Waker>& waker) const {
  if (!waker->executor()) return nullptr;  // a blocked thread wakes at the deadline by itself
  return std::make_unique<TimerSubscription>(deadline, waker);
}

class ManualClock::Sleeper final : public detail::DeadlineSubscription {
 public:
  Sleeper(const ManualClock& clock, Key key) : clock_(clock), key_(key) {}
  ~Sleeper() override {
    std::lock_guard lock(clock_.mutex_);
    // advance may already have erased this key; erasing by a key that is missing does nothing.
    clock_.sleepers_.erase(key_);
  }

 private:
  const ManualClock& clock_;
  Key key_;
};

Clock::time_point ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::advance(duration delta) {
  std::vector<std::weak_ptr<detail::Waker>> due;
  {
    std::lock_guard lock(mutex_);
    now_ += delta;
    // With the largest sequence number, every sleeper due at or before now is included: at now 5,
    // keys (5,0) and (5,3) are due, while (6,1) stays.
    auto end = sleepers_.upper_bound(Key{now_, UINT64_MAX});
    for (auto it = sleepers_.begin(); it != end; it = sleepers_.erase(it)) {
      due.push_back(std::move(it->second));
    }
  }
  // Waking happens after the lock is released, so woken code can subscribe again without
  // deadlocking.
  for (const auto& sleeper : due) {
    if (auto waker = sleeper.lock()) waker->wake();
  }
}

std::unique_ptr<detail::DeadlineSubscription> ManualClock::subscribe(
    time_point deadline, const std::shared_ptr<detail::Waker>& waker) const {
  std::lock_guard lock(mutex_);
  // The sequence number keeps keys unique when several sleepers share one deadline.
  Key key{deadline, next_sleeper_++};
  sleepers_.emplace(key, waker);
  sleeper_added_.notify_all();
  return std::make_unique<Sleeper>(*this, key);
}

void ManualClock::wait_for_sleepers(std::size_t count) const {
  std::unique_lock lock(mutex_);
  sleeper_added_.wait(lock, [&] { return sleepers_.size() >= count; });
}

}  // namespace qm::runtime
