#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "ui/layout/box_layout.h"
#include "ui/layout/size_limits.h"

namespace qm::ui {

// The present cells of a box whose cells come and go, each with the place it fills.
struct PlacedCells {
  std::vector<std::size_t> places;
  std::vector<SizeLimits> cells;

  void add(std::size_t place, const SizeLimits& limits) {
    places.push_back(place);
    cells.push_back(limits);
  }
};

// Solves a box whose cells come and go while its readers bind to fixed places: only the
// present cells share the length, and `places[i]` is where `request.cells[i]` lands among
// `place_count` places (see `PlacedCells`). A place no cell fills reads {0, 0}.
[[nodiscard]] BoxLayout solve_box_in_places(const BoxRequest& request,
                                            std::span<const std::size_t> places,
                                            std::size_t place_count);

}  // namespace qm::ui
