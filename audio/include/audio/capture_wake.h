#pragma once

#include <atomic>

namespace qm::audio {

// Tells the media task that the capture queue holds a whole frame, so that the frame is sent the
// moment it is complete rather than at the next tick. The capture callback notifies without
// locking, allocating or waiting (one write to an eventfd, and only when none is pending); the
// task watches the descriptor and clears it when it looks at the queue.
class CaptureWake {
 public:
  CaptureWake();
  CaptureWake(const CaptureWake&) = delete;
  CaptureWake& operator=(const CaptureWake&) = delete;
  ~CaptureWake();

  // Readable while a notification is pending; -1 when the system gave no descriptor, and then
  // the task finds the frames at its ticks.
  [[nodiscard]] int descriptor() const noexcept { return fd_; }
  // Real-time safe.
  void notify() noexcept;
  // Forgets a pending notification.
  void clear() noexcept;

 private:
  int fd_;
  std::atomic<bool> pending_{false};
};

}  // namespace qm::audio
