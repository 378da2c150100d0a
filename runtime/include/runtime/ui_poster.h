#pragma once

#include <memory>

#include "runtime/closure.h"

namespace qm::runtime {

namespace detail {
struct UiChannel;
}

// Hands closures to the UI thread. Cheap to copy; any thread may post. Closures must hold only
// weak handles to UI objects: they can be dropped at any time.
class UiPoster {
 public:
  // A poster with no dispatcher drops everything it is given.
  UiPoster() = default;

  // Runs the closure later on the UI thread's event loop, in posting order (also when posted
  // from the UI thread itself). Drops it, destroying it unrun and so releasing its captures,
  // when no event loop will run it: no QCoreApplication exists, or the dispatcher is closed or
  // gone (the loop has ended).
  void post(Closure closure) const;

 private:
  friend class UiDispatcher;
  explicit UiPoster(std::shared_ptr<detail::UiChannel> channel) : channel_(std::move(channel)) {}

  std::shared_ptr<detail::UiChannel> channel_;
};

// While a hold exists, posted closures wait instead of running inside a nested event loop (a
// modal box); they run afterwards, in order. UI thread only.
class UiHold {
 public:
  UiHold(UiHold&& other) noexcept : channel_(std::move(other.channel_)) {}
  UiHold& operator=(UiHold&&) = delete;
  UiHold(const UiHold&) = delete;
  UiHold& operator=(const UiHold&) = delete;
  ~UiHold();

 private:
  friend class UiDispatcher;
  explicit UiHold(std::shared_ptr<detail::UiChannel> channel) : channel_(std::move(channel)) {}

  std::shared_ptr<detail::UiChannel> channel_;
};

// The UI thread's receiving end. Home: the thread that runs the QCoreApplication event loop;
// create it there, after the QCoreApplication. It closes by itself when the application's loop
// is about to end (QCoreApplication::aboutToQuit), and when destroyed.
class UiDispatcher {
 public:
  UiDispatcher();
  ~UiDispatcher();
  UiDispatcher(const UiDispatcher&) = delete;
  UiDispatcher& operator=(const UiDispatcher&) = delete;

  [[nodiscard]] UiPoster poster() const { return UiPoster(channel_); }
  [[nodiscard]] UiHold hold();
  // Drops what is waiting and everything posted from now on.
  void close();

 private:
  std::shared_ptr<detail::UiChannel> channel_;
};

}  // namespace qm::runtime
