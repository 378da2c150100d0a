#pragma once

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

#include <memory>
#include <string>

#include "platform/audio/device_layer.h"

namespace qm::platform::audio::pulse {

// A threaded main loop and a context connected on it. Every libpulse call made outside the
// loop's thread holds the loop's lock (MainLoopLock); calls from callbacks already do.
class Connection {
 public:
  [[nodiscard]] static LayerResult<std::shared_ptr<Connection>> open();

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  [[nodiscard]] pa_threaded_mainloop* loop() const noexcept { return loop_; }
  [[nodiscard]] pa_context* context() const noexcept { return context_; }

  // The context's last error in libpulse's words. Lock held.
  [[nodiscard]] LayerError last_error() const;
  // Waits until `op` has run; false when it was cancelled (the connection broke) or could not be
  // started (null). Takes ownership of `op`. Lock held.
  [[nodiscard]] bool wait(pa_operation* op) const;
  // Wakes every wait; the callbacks of operations call it when they are done.
  void signal() const noexcept { pa_threaded_mainloop_signal(loop_, 0); }

 private:
  Connection() = default;

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

class MainLoopLock {
 public:
  explicit MainLoopLock(const Connection& connection) : loop_(connection.loop()) {
    pa_threaded_mainloop_lock(loop_);
  }
  MainLoopLock(const MainLoopLock&) = delete;
  MainLoopLock& operator=(const MainLoopLock&) = delete;
  ~MainLoopLock() { pa_threaded_mainloop_unlock(loop_); }

 private:
  pa_threaded_mainloop* loop_;
};

[[nodiscard]] inline LayerError layer_error(std::string what) {
  return LayerError{std::move(what)};
}

}  // namespace qm::platform::audio::pulse
