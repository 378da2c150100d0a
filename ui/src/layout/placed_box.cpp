/*
 * Solves a box's cells in order, then moves each solved cell to the slot its place index names;
 * slots no cell names stay default-constructed. Mismatched counts and out-of-range places are
 * fatal.
 */
#include "ui/layout/placed_box.h"

#include <utility>

#include "ui/fatal.h"

namespace qm::ui {

BoxLayout solve_box_in_places(const BoxRequest& request, std::span<const std::size_t> places,
                              std::size_t place_count) {
  if (places.size() != request.cells.size()) {
    fatal("a placed box with a place count unlike its cell count");
  }
  const BoxLayout solved = solve_box(request);
  std::vector<BoxCell> placed(place_count);
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (places[i] >= place_count) {
      fatal("a placed box cell outside its places");
    }
    placed[places[i]] = solved.cell(i);
  }
  return BoxLayout(std::move(placed));
}

}  // namespace qm::ui
