#include "platform/testing/heap.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)

// From the sanitizer runtime; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

namespace qm::platform::testing {

std::size_t heap_in_use() { return __sanitizer_get_current_allocated_bytes(); }

}  // namespace qm::platform::testing

#else

// The C library's allocator under its own names.
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace {

// Usable bytes of the live blocks. Signed: a block the dynamic loader made before this count
// could see it may still be freed through it.
constinit std::atomic<std::ptrdiff_t> live_bytes{0};

void add(void* block) {
  if (block != nullptr) {
    live_bytes.fetch_add(static_cast<std::ptrdiff_t>(malloc_usable_size(block)),
                         std::memory_order_relaxed);
  }
}

void remove(void* block) {
  if (block != nullptr) {
    live_bytes.fetch_sub(static_cast<std::ptrdiff_t>(malloc_usable_size(block)),
                         std::memory_order_relaxed);
  }
}

void* counted(void* block) {
  add(block);
  return block;
}

}  // namespace

// The C library lets a program replace its allocation functions; its own calls and those of
// every other library then come here too.
extern "C" {

void* malloc(std::size_t size) { return counted(__libc_malloc(size)); }

void free(void* block) {
  remove(block);
  __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) { return counted(__libc_calloc(count, size)); }

void* realloc(void* block, std::size_t size) {
  const std::size_t before = block != nullptr ? malloc_usable_size(block) : 0;
  void* moved = __libc_realloc(block, size);
  // A failed resize leaves the block as it was; a resize to nothing frees it.
  if (moved != nullptr || (block != nullptr && size == 0)) {
    live_bytes.fetch_sub(static_cast<std::ptrdiff_t>(before), std::memory_order_relaxed);
    add(moved);
  }
  return moved;
}

void* memalign(std::size_t alignment, std::size_t size) {
  return counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0) {
    return EINVAL;
  }
  void* made = __libc_memalign(alignment, size);
  if (made == nullptr) return ENOMEM;
  *block = counted(made);
  return 0;
}

void* valloc(std::size_t size) { return counted(__libc_valloc(size)); }

void* pvalloc(std::size_t size) { return counted(__libc_pvalloc(size)); }

}  // extern "C"

namespace qm::platform::testing {

std::size_t heap_in_use() {
  const std::ptrdiff_t bytes = live_bytes.load(std::memory_order_relaxed);
  return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

}  // namespace qm::platform::testing

#endif
