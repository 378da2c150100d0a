#pragma once

#include <cassert>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "runtime/errc.h"
#include "runtime/select.h"

namespace qm::runtime {

namespace detail {

template <class T>
struct QueueState {
  explicit QueueState(std::size_t capacity) : capacity(capacity) {}

  std::mutex mutex;
  std::deque<T> items;
  const std::size_t capacity;
  std::size_t senders = 1;
  bool closed = false;  // by the receiver: nothing more is accepted
  Waiters receiver;     // parked receives
  Waiters senders_parked;

  // Moves the value in only when it is accepted, so a full queue leaves it to the caller.
  Result<void> push(T& value) {
    std::lock_guard lock(mutex);
    if (closed) return errc::closed;
    if (items.size() >= capacity) return errc::queue_full;
    items.push_back(std::move(value));
    receiver.wake_all();
    return {};
  }
};

// Ready with an item, or with nullopt once the queue has ended.
template <class T>
class ReceiveEvent {
 public:
  using value_type = std::optional<T>;

  explicit ReceiveEvent(std::shared_ptr<QueueState<T>> state) : state_(std::move(state)) {}

  std::optional<value_type> poll() {
    std::lock_guard lock(state_->mutex);
    if (!state_->items.empty()) {
      value_type item(std::move(state_->items.front()));
      state_->items.pop_front();
      state_->senders_parked.wake_all();
      return item;
    }
    if (state_->closed || state_->senders == 0) {
      return std::optional<value_type>(std::in_place);  // ended
    }
    return std::nullopt;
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
  std::shared_ptr<QueueState<T>> state_;
};

// Ready when a send may succeed or fail for good; takes nothing.
template <class T>
class SpaceEvent {
 public:
  using value_type = std::monostate;

  explicit SpaceEvent(std::shared_ptr<QueueState<T>> state) : state_(std::move(state)) {}

  std::optional<value_type> poll() {
    std::lock_guard lock(state_->mutex);
    if (state_->closed || state_->items.size() < state_->capacity) return value_type{};
    return std::nullopt;
  }
  void subscribe(const std::shared_ptr<Waker>& waker) {
    std::lock_guard lock(state_->mutex);
    state_->senders_parked.add(waker);
  }
  void unsubscribe(const std::shared_ptr<Waker>& waker) {
    std::lock_guard lock(state_->mutex);
    state_->senders_parked.remove(waker.get());
  }

 private:
  std::shared_ptr<QueueState<T>> state_;
};

template <class T>
boost::asio::awaitable<Result<void>> send_when_space(std::shared_ptr<QueueState<T>> state,
                                                     T value) {
  for (;;) {
    auto sent = state->push(value);
    if (sent || sent.error() != errc::queue_full) co_return sent;
    co_await wait_event(SpaceEvent<T>(state));
  }
}

}  // namespace detail

template <class T>
struct BoundedQueue;

// The sending end of a bounded multi-producer, single-consumer queue. Copies are further senders;
// the queue ends for the receiver once every sender is gone. Any thread may send.
template <class T>
class QueueSender {
 public:
  QueueSender(const QueueSender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  QueueSender(QueueSender&& other) noexcept = default;
  QueueSender& operator=(QueueSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~QueueSender() { release(); }

  // Never waits: errc::queue_full when the queue holds its capacity, errc::closed when the
  // receiver is gone or closed the queue. A rejected value is dropped.
  [[nodiscard]] Result<void> try_send(T value) const { return state_->push(value); }

  // Waits for room; errc::closed when the receiver goes away first.
  [[nodiscard]] boost::asio::awaitable<Result<void>> send(T value) const {
    return detail::send_when_space(state_, std::move(value));
  }

  [[nodiscard]] bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
  }

 private:
  template <class U>
  friend BoundedQueue<U> make_bounded_queue(std::size_t capacity);
  explicit QueueSender(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {}

  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) state_->receiver.wake_all();
  }

  std::shared_ptr<detail::QueueState<T>> state_;
};

// The only receiving end. Dropping it closes the queue and drops what is still queued.
template <class T>
class QueueReceiver {
 public:
  QueueReceiver(QueueReceiver&&) noexcept = default;
  QueueReceiver& operator=(QueueReceiver&& other) noexcept {
    QueueReceiver old(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  ~QueueReceiver() {
    if (!state_) return;
    std::deque<T> dropped;
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    dropped.swap(state_->items);
    state_->senders_parked.wake_all();
  }

  // The next item, or nullopt once the queue is closed or every sender is gone and it is empty.
  [[nodiscard]] boost::asio::awaitable<std::optional<T>> receive() {
    return wait_event(receive_event());
  }
  [[nodiscard]] detail::ReceiveEvent<T> receive_event() { return detail::ReceiveEvent<T>(state_); }

  // errc::queue_empty while senders remain, errc::closed once the queue has ended.
  [[nodiscard]] Result<T> try_receive() {
    if (auto item = receive_event().poll()) {
      if (*item) return std::move(**item);
      return errc::closed;
    }
    return errc::queue_empty;
  }

  [[nodiscard]] bool empty() const {
    std::lock_guard lock(state_->mutex);
    return state_->items.empty();
  }

  // Refuses further sends; items already queued can still be received.
  void close() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->senders_parked.wake_all();
    state_->receiver.wake_all();
  }

 private:
  template <class U>
  friend BoundedQueue<U> make_bounded_queue(std::size_t capacity);
  explicit QueueReceiver(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::QueueState<T>> state_;
};

template <class T>
struct BoundedQueue {
  QueueSender<T> sender;
  QueueReceiver<T> receiver;
};

template <class T>
[[nodiscard]] BoundedQueue<T> make_bounded_queue(std::size_t capacity) {
  assert(capacity > 0);
  auto state = std::make_shared<detail::QueueState<T>>(capacity);
  return {QueueSender<T>(state), QueueReceiver<T>(state)};
}

}  // namespace qm::runtime
