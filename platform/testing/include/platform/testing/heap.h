#pragma once

#include <cstddef>

namespace qm::platform::testing {

// Bytes the process has allocated and not yet freed, over all threads, for tests that check
// that repeated work leaves the heap flat. An exact count: the sanitizer's in sanitizer builds,
// otherwise the one kept by this library's allocation functions, which stand in for the C
// library's. (The allocator's own statistics, mallinfo2, count the blocks its per-thread caches
// keep for reuse as in use, and only those of the main arena: they move by tens of kilobytes
// while nothing leaks.)
[[nodiscard]] std::size_t heap_in_use();

}  // namespace qm::platform::testing
