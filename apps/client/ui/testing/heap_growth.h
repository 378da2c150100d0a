#pragma once

#include <QCoreApplication>
#include <cstddef>

#include "platform/testing/heap.h"

namespace qm::client::testing {

// Bytes still allocated after `cycles` runs of `cycle`, once `warm_up` runs have filled the
// caches. The frame requests each run posts are delivered, as the event loop would.
template <class Cycle>
std::ptrdiff_t heap_growth(int warm_up, int cycles, Cycle cycle) {
  const auto run = [&cycle] {
    cycle();
    QCoreApplication::sendPostedEvents();
  };
  for (int i = 0; i < warm_up; ++i) run();
  const std::size_t before = platform::testing::heap_in_use();
  for (int i = 0; i < cycles; ++i) run();
  return static_cast<std::ptrdiff_t>(platform::testing::heap_in_use()) -
         static_cast<std::ptrdiff_t>(before);
}

}  // namespace qm::client::testing
