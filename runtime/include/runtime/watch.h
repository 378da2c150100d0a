#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/select.h"

namespace qm::runtime {

template <class T>
class WatchReceiver;
template <class T>
struct Watch;

namespace detail {

template <class T>
struct WatchState {
  explicit WatchState(T initial) : value(std::move(initial)) {}

  std::mutex mutex;
  T value;
  std::uint64_t version = 0;
  bool sender_gone = false;
  Waiters receivers;
};

// Ready with true when the receiver has not seen the current value (and marks it seen), with
// false when the sender is gone and nothing new is left to see.
template <class T>
class ChangedEvent {
 public:
  using value_type = bool;

  explicit ChangedEvent(WatchReceiver<T>& receiver) : receiver_(&receiver) {}

  std::optional<bool> poll() {
    auto& state = *receiver_->state_;
    std::lock_guard lock(state.mutex);
    if (state.version != receiver_->seen_version_) {
      receiver_->seen_version_ = state.version;
      return true;
    }
    if (state.sender_gone) return false;
    return std::nullopt;
  }
  void subscribe(const std::shared_ptr<Waker>& waker) {
    std::lock_guard lock(receiver_->state_->mutex);
    receiver_->state_->receivers.add(waker);
  }
  void unsubscribe(const std::shared_ptr<Waker>& waker) {
    std::lock_guard lock(receiver_->state_->mutex);
    receiver_->state_->receivers.remove(waker.get());
  }

 private:
  WatchReceiver<T>* receiver_;
};

}  // namespace detail

// Writes the watched value. There is one sender; dropping it closes the watch.
template <class T>
class WatchSender {
 public:
  WatchSender(WatchSender&&) noexcept = default;
  WatchSender& operator=(WatchSender&& other) noexcept {
    WatchSender old(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  ~WatchSender() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->sender_gone = true;
    state_->receivers.wake_all();
  }

  // Replaces the value; every receiver sees one change, however many sends it missed.
  void send(T value) {
    std::lock_guard lock(state_->mutex);
    std::swap(state_->value, value);
    ++state_->version;
    state_->receivers.wake_all();
  }

 private:
  template <class U>
  friend Watch<U> make_watch(U initial);
  explicit WatchSender(std::shared_ptr<detail::WatchState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::WatchState<T>> state_;
};

// Reads the watched value. Copies are independent receivers, each with its own "seen" mark.
// A receiver must outlive the waits made from it.
template <class T>
class WatchReceiver {
 public:
  // A copy of the current value; marks it seen.
  [[nodiscard]] T read() {
    std::lock_guard lock(state_->mutex);
    seen_version_ = state_->version;
    return state_->value;
  }

  [[nodiscard]] bool has_changed() const {
    std::lock_guard lock(state_->mutex);
    return state_->version != seen_version_;
  }

  [[nodiscard]] bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->sender_gone;
  }

  // True after a change (marked seen; read() gives the value), false once the sender is gone.
  [[nodiscard]] boost::asio::awaitable<bool> changed() { return wait_event(changed_event()); }
  [[nodiscard]] detail::ChangedEvent<T> changed_event() { return detail::ChangedEvent<T>(*this); }

 private:
  friend class detail::ChangedEvent<T>;
  template <class U>
  friend Watch<U> make_watch(U initial);
  explicit WatchReceiver(std::shared_ptr<detail::WatchState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::WatchState<T>> state_;
  std::uint64_t seen_version_ = 0;
};

template <class T>
struct Watch {
  WatchSender<T> sender;
  WatchReceiver<T> receiver;
};

// The initial value counts as seen by the first receiver.
template <class T>
[[nodiscard]] Watch<T> make_watch(T initial) {
  auto state = std::make_shared<detail::WatchState<T>>(std::move(initial));
  return {WatchSender<T>(state), WatchReceiver<T>(state)};
}

}  // namespace qm::runtime
