#pragma once

#include <cstddef>
#include <span>

#include "platform/errc.h"

namespace qm::platform {

// Has the kernel back `bytes` with writable pages now, in one call, rather than one page fault at
// a time as they are first written: each fault is a round trip into the kernel, and a dear one in
// a virtual machine. The content stays as it is; the whole pages around the range are included.
// Fails on kernels before 5.14 and where the range is not wholly mapped and writable, which costs
// nothing but the time saved: the pages then fault in as usual.
error_code populate_for_writing(std::span<const std::byte> bytes) noexcept;

}  // namespace qm::platform
