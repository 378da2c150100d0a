#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ui/model/component.h"
#include "ui/model/items.h"

namespace qm::ui {

// One item met by `walk_items`, with its place in window coordinates.
struct PlacedItem {
  Component& component;
  std::uint32_t index;
  ItemPtr item;
  // The item's top-left corner in window coordinates (logical pixels).
  float x;
  float y;
};

namespace detail {

template <class Enter, class Leave>
struct ItemWalker {
  Enter& enter;
  Leave& leave;
  float origin_x = 0;
  float origin_y = 0;

  VisitResult visit(Component& component, std::uint32_t index, ItemPtr item) {
    const ItemGeometry& g = item_geometry(item);
    PlacedItem placed{component, index, item, origin_x + g.x.get(), origin_y + g.y.get()};
    if (enter(placed)) {
      const float saved_x = origin_x;
      const float saved_y = origin_y;
      origin_x = placed.x;
      origin_y = placed.y;
      component.walk_children(
          static_cast<std::int32_t>(index), TraversalOrder::Ascending,
          [this](Component& c, std::uint32_t i, ItemPtr it) { return visit(c, i, it); });
      origin_x = saved_x;
      origin_y = saved_y;
    }
    leave(placed);
    return VisitResult::continue_walk();
  }
};

}  // namespace detail

// Walks the whole tree below `root` depth-first in paint order (parents before children,
// earlier siblings first), instances of dynamic nodes where their node stands.
// `enter(placed)` answers whether to descend into the item's children; `leave(placed)` runs
// after its children (also when they were skipped). Geometry reads are tracked.
template <class Enter, class Leave>
void walk_items(Component& root, Enter&& enter, Leave&& leave) {
  detail::ItemWalker<Enter, Leave> walker{enter, leave};
  root.walk_children(
      -1, TraversalOrder::Ascending,
      [&walker](Component& c, std::uint32_t i, ItemPtr it) { return walker.visit(c, i, it); });
}

// As `walk_items`, over the items below item `index` of `component` (not the item itself),
// whose top-left corner lies at (`x`, `y`) in window coordinates.
template <class Enter, class Leave>
void walk_items_below(Component& component, std::uint32_t index, float x, float y, Enter&& enter,
                      Leave&& leave) {
  detail::ItemWalker<Enter, Leave> walker{enter, leave, x, y};
  component.walk_children(
      static_cast<std::int32_t>(index), TraversalOrder::Ascending,
      [&walker](Component& c, std::uint32_t i, ItemPtr it) { return walker.visit(c, i, it); });
}

// Whether the item clips what lies below it to its box: a clip with clipping on, a
// flickable. Tracked read.
[[nodiscard]] bool clips_children(ItemPtr item);

// A clipping item (a clip with clipping on, a flickable) whose box has no area: a
// visibility clip that shows nothing. It and everything below it draw nothing, take no
// input and are not shown to accessibility. Tracked reads.
[[nodiscard]] bool hides_subtree(ItemPtr item);

// False when an item on the way from the root to item `index` of `component` (the item
// included) hides its subtree, or when a host on the way is gone.
[[nodiscard]] bool item_shown(const ComponentRc& component, std::uint32_t index);

// The chain of items from the root of `component`'s window tree down to its item `index`,
// root first, crossing from each component to the dynamic node of its host.
[[nodiscard]] std::vector<std::pair<ComponentRc, std::uint32_t>> item_ancestry(
    const ComponentRc& component, std::uint32_t index);

// `index`'s top-left corner in window coordinates: the sum of the positions along its
// ancestry. Empty when a host on the way is gone.
[[nodiscard]] std::optional<std::pair<float, float>> item_window_position(
    const ComponentRc& component, std::uint32_t index);

// The node of `component` that holds `item` (one of its own items or of a part embedded
// in it); fatal when none does.
[[nodiscard]] std::uint32_t item_node(Component& component, const void* item);

}  // namespace qm::ui
