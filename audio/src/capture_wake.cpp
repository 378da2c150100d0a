#include "audio/capture_wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace qm::audio {

CaptureWake::CaptureWake() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CaptureWake::~CaptureWake() {
  if (fd_ >= 0) ::close(fd_);
}

void CaptureWake::notify() noexcept {
  if (fd_ < 0 || pending_.exchange(true, std::memory_order_acq_rel)) return;
  const std::uint64_t one = 1;
  // Cannot block (EFD_NONBLOCK) and cannot overflow: at most one is ever pending.
  static_cast<void>(::write(fd_, &one, sizeof one));
}

void CaptureWake::clear() noexcept {
  if (fd_ < 0 || !pending_.exchange(false, std::memory_order_acq_rel)) return;
  std::uint64_t count = 0;
  static_cast<void>(::read(fd_, &count, sizeof count));
}

}  // namespace qm::audio
