/*
 * Asks the kernel to populate, for writing, every page that a byte range touches.
 */
#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace qm::platform {

error_code populate_for_writing(std::span<const std::byte> bytes) noexcept {
  if (bytes.empty()) return {};
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // madvise needs a page-aligned start, so the address is rounded down: 0x1234 with 4096-byte
  // pages becomes 0x1000.
  const auto first = reinterpret_cast<std::uintptr_t>(bytes.data()) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.size();
  if (::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) != 0) {
    return last_system_error();
  }
  return {};
}

}  // namespace qm::platform
