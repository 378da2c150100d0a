/*
 * Pairs one sender with one receiver over a single value, through a shared, mutex-guarded state
 * that make_oneshot gives to both halves. The sender's finish is the only writer: it marks the
 * sender done, stores the value unless the receiver is gone, and wakes any waiting select.
 * Destroying an unsent sender runs the same path with nullopt, so the receiver is never left
 * waiting. The receiver's event is ready once the sender is done; a destroyed receiver marks
 * itself gone so that a later send reports closed.
 */
#pragma once

#include <cassert>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/errc.h"
#include "runtime/select.h"

namespace qm::runtime {

namespace detail {

template <class T>
struct OneshotState {
  std::mutex mutex;
  std::optional<T> value;
  bool sender_done = false;  // sent, or dropped unsent
  bool receiver_gone = false;
  Waiters receiver;
};

// Ready with the value, or with nullopt when the sender went away without sending.
template <class T>
class OneshotEvent {
 public:
  using value_type = std::optional<T>;

  explicit OneshotEvent(std::shared_ptr<OneshotState<T>> state) : state_(std::move(state)) {}

  std::optional<value_type> poll() {
    std::lock_guard lock(state_->mutex);
    if (!state_->sender_done) return std::nullopt;
    // exchange empties the slot, so the value is handed out once; a later poll is still ready, but
    // with nullopt.
    return value_type(std::exchange(state_->value, std::nullopt));
  }
  void subscribe(const std::shared_ptr<Waker>& waker) {
    std::lock_guard lock(state_->mutex);
    state_->receiver.add(waker);
  }
  void unsubscribe(const std::shared_ptr<Waker>& waker) {
    std::lock_guard lock(state_->mutex);
    state_->receiver.remove(waker.get());
  }

 private:
  std::shared_ptr<OneshotState<T>> state_;
};

}  // namespace detail

template <class T>
struct Oneshot;

// Sends one value, once. Dropping it unsent ends the receiver's wait with nullopt.
template <class T>
class OneshotSender {
 public:
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    // The old state moves into a local whose destructor runs finish, so a sender that is
    // overwritten unsent ends its own receiver's wait with nullopt.
    OneshotSender old(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  ~OneshotSender() { finish(std::nullopt); }

  // Spends the sender. errc::closed (and the value dropped) when the receiver is gone.
  [[nodiscard]] Result<void> send(T value) {
    assert(state_ && "a oneshot sends once");
    return finish(std::move(value));
  }

 private:
  template <class U>
  friend Oneshot<U> make_oneshot();
  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state)
      : state_(std::move(state)) {}

  Result<void> finish(std::optional<T> value) {
    // A sender that is spent or moved from has no state, so the destructor and a repeated finish
    // end here.
    if (!state_) return errc::closed;
    // The state is moved out before locking, so this sender counts as spent even when it returns
    // closed below.
    auto state = std::move(state_);
    std::lock_guard lock(state->mutex);
    state->sender_done = true;
    // sender_done is already set here, so a receiver that is gone never waits, and the value is
    // destroyed with the local.
    if (state->receiver_gone) return errc::closed;
    state->value = std::move(value);
    // Waking under the lock, after the store, means a woken poll always finds the value.
    state->receiver.wake_all();
    return {};
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
 public:
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&& other) noexcept {
    // As with the sender, the local's destructor marks the previous state's receiver as gone
    // before the new state is taken.
    OneshotReceiver old(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  ~OneshotReceiver() {
    // A moved-from receiver holds no state and leaves the sender's view unchanged.
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
  }

  // The value, or nullopt when the sender was dropped unsent. Receives once.
  [[nodiscard]] boost::asio::awaitable<std::optional<T>> receive() {
    return wait_event(receive_event());
  }
  [[nodiscard]] detail::OneshotEvent<T> receive_event() { return detail::OneshotEvent<T>(state_); }

 private:
  template <class U>
  friend Oneshot<U> make_oneshot();
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state)
      : state_(std::move(state)) {}

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
struct Oneshot {
  OneshotSender<T> sender;
  OneshotReceiver<T> receiver;
};

template <class T>
[[nodiscard]] Oneshot<T> make_oneshot() {
  auto state = std::make_shared<detail::OneshotState<T>>();
  // Both halves hold the one state, which lives until the last of them and of the events made from
  // the receiver is gone.
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace qm::runtime
