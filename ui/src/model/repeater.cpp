/*
 * Prints the oversized row count of a repeater's model to standard error.
 */
#include "ui/model/repeater.h"

#include <cstdio>

namespace qm::ui::detail {

void report_too_many_rows(std::size_t rows) {
  std::fprintf(stderr, "A repeater's model has %zu rows: too many to instantiate\n", rows);
}

}  // namespace qm::ui::detail
