/*
 * Runs closures on the UI thread for callers on any thread. UiPoster::post wraps a closure in a Qt
 * event aimed at the channel's receiver. When the event loop delivers it, UiChannel::deliver runs
 * it at once, or queues it while a UiHold is alive or a drain is pending. Dropping the last hold
 * posts a drain event, and drain then runs the queued closures in arrival order. The mutex guards
 * only open. Closing, on aboutToQuit or when the dispatcher is destroyed, stops posting and
 * discards held closures.
 */
#include "runtime/ui_poster.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <cassert>
#include <deque>
#include <mutex>

namespace qm::runtime {
namespace detail {
namespace {

// Each function registers its type with Qt once, on the first call, and returns it afterwards, so
// closure and drain events never share a type.
QEvent::Type closure_event_type() {
  static const auto kType = static_cast<QEvent::Type>(QEvent::registerEventType());
  return kType;
}

QEvent::Type drain_event_type() {
  static const auto kType = static_cast<QEvent::Type>(QEvent::registerEventType());
  return kType;
}

class ClosureEvent final : public QEvent {
 public:
  explicit ClosureEvent(Closure closure)
      : QEvent(closure_event_type()), closure(std::move(closure)) {}
  Closure closure;
};

}  // namespace

// Deleting the receiver deletes its pending events, and with them the closures they carry.
class UiReceiver final : public QObject {
 public:
  explicit UiReceiver(UiChannel& channel) : channel_(channel) {}

  bool event(QEvent* event) override;

 private:
  UiChannel& channel_;
};

struct UiChannel {
  [[nodiscard]] bool is_open() {
    std::lock_guard lock(mutex);
    return open;
  }

  void deliver(Closure closure) {
    if (!is_open()) return;
    // Checking drain_pending keeps the order. A closure that arrives after the last hold ended,
    // but before the drain event runs, goes behind the ones already held.
    if (holds > 0 || drain_pending) {
      held.push_back(std::move(closure));
      return;
    }
    closure();
  }

  void drain() {
    drain_pending = false;
    // A closure may open a new hold (another modal box); the rest then waits for that one.
    while (holds == 0 && !held.empty() && is_open()) {
      auto closure = std::move(held.front());
      held.pop_front();
      closure();
    }
  }

  void release_hold() {
    // The count is decremented first. A drain is posted only when the last hold ends and something
    // is waiting.
    if (--holds > 0 || held.empty()) return;
    std::lock_guard lock(mutex);
    if (!open) return;
    // This is set before posting, so closures delivered in the meantime queue behind the held
    // ones.
    drain_pending = true;
    QCoreApplication::postEvent(receiver.get(), new QEvent(drain_event_type()));
  }

  void close() {
    {
      std::lock_guard lock(mutex);
      open = false;
    }
    held.clear();
  }

  std::mutex mutex;
  bool open = true;  // guarded by mutex
  // Lives as long as the dispatcher; used by posters only while open.
  std::unique_ptr<UiReceiver> receiver;

  // UI thread only.
  int holds = 0;
  bool drain_pending = false;
  std::deque<Closure> held;
};

bool UiReceiver::event(QEvent* event) {
  if (event->type() == closure_event_type()) {
    // The closure is moved out of the event; Qt still owns the event object and deletes it after
    // event() returns.
    channel_.deliver(std::move(static_cast<ClosureEvent*>(event)->closure));
    return true;
  }
  if (event->type() == drain_event_type()) {
    channel_.drain();
    return true;
  }
  return QObject::event(event);
}

}  // namespace detail

void UiPoster::post(Closure closure) const {
  if (!channel_) return;
  std::unique_lock lock(channel_->mutex);
  // Without an application object there is no event loop to deliver the event, so the closure is
  // dropped.
  if (!channel_->open || QCoreApplication::instance() == nullptr) {
    lock.unlock();
    return;  // the closure is destroyed here, outside the lock
  }
  QCoreApplication::postEvent(channel_->receiver.get(),
                              new detail::ClosureEvent(std::move(closure)));
}

UiHold::~UiHold() {
  if (channel_) channel_->release_hold();
}

UiDispatcher::UiDispatcher() : channel_(std::make_shared<detail::UiChannel>()) {
  channel_->receiver = std::make_unique<detail::UiReceiver>(*channel_);
  if (auto* app = QCoreApplication::instance()) {
    // The receiver is the connection's context object, so Qt drops the connection when the
    // receiver is deleted.
    QObject::connect(app, &QCoreApplication::aboutToQuit, channel_->receiver.get(),
                     [channel = channel_.get()] { channel->close(); });
  }
}

UiDispatcher::~UiDispatcher() {
  // Closing first stops posters from reaching the receiver before it is freed.
  close();
  channel_->receiver.reset();
}

UiHold UiDispatcher::hold() {
  // holds is UI-thread state, so taking a hold is allowed only on the receiver's thread.
  assert(QThread::currentThread() == channel_->receiver->thread());
  ++channel_->holds;
  return UiHold(channel_);
}

void UiDispatcher::close() {
  assert(QThread::currentThread() == channel_->receiver->thread());
  channel_->close();
}

}  // namespace qm::runtime
