/*
 * Builds the accessibility view of an item tree: which items assistive technology sees, how they
 * nest, and whether one is visible in the window. An item counts as accessible when it is marked
 * accessible or has a dialog name. collect walks the items in order and records each accessible
 * one with its window position and size, skipping subtrees that hide themselves. Parents are found
 * by climbing the item's ancestry, and visibility by intersecting the window and each clipping
 * ancestor's box with the item's rectangle.
 */
#include "ui/a11y/accessible_tree.h"

#include <algorithm>
#include <limits>

#include "ui/model/item_walk.h"

namespace qm::ui {
namespace {

bool is_accessible(Component& component, std::uint32_t index) {
  return component.item_array()[index].accessible || component.item_dialog_name(index);
}

AccessibleNode node_of(const PlacedItem& placed) {
  const ItemGeometry& g = item_geometry(placed.item);
  return AccessibleNode{placed.component.weak_from_this(), placed.index,
                        placed.component.item_role(placed.index),
                        ItemRect{placed.x, placed.y, g.width.get(), g.height.get()}};
}

// Collects accessible items, descending below one only when `nested` says so.
template <class Walk>
std::vector<AccessibleNode> collect(Walk&& walk, bool nested) {
  std::vector<AccessibleNode> nodes;
  walk(
      [&](const PlacedItem& placed) {
        // A hidden subtree yields nothing, however accessible its items are.
        if (hides_subtree(placed.item)) {
          return false;
        }
        if (is_accessible(placed.component, placed.index)) {
          nodes.push_back(node_of(placed));
          // With nested false the walk stops at the first accessible item on each branch, so only
          // the nearest accessible descendants are returned; with true every accessible item is
          // listed.
          return nested;
        }
        return true;
      },
      [](const PlacedItem&) {});
  return nodes;
}

}  // namespace

std::vector<AccessibleNode> accessible_children(Component& component, std::int32_t index) {
  // A negative index asks for the accessible children of the component as a whole, walked from its
  // root.
  if (index < 0) {
    return collect([&](auto enter, auto leave) { walk_items(component, enter, leave); }, false);
  }
  const auto at = static_cast<std::uint32_t>(index);
  const auto origin = item_window_position(component.shared_from_this(), at);
  // An item with no window position, or one not shown, has no accessible children.
  if (!origin || !item_shown(component.shared_from_this(), at)) {
    return {};
  }
  return collect(
      [&](auto enter, auto leave) {
        walk_items_below(component, at, origin->first, origin->second, enter, leave);
      },
      false);
}

std::optional<ItemHandle> accessible_parent(const ComponentRc& component, std::uint32_t index) {
  const auto chain = item_ancestry(component, index);
  // A chain of fewer than two entries is the item alone or nothing, so there is no parent.
  if (chain.size() < 2) {
    return std::nullopt;
  }
  // The chain ends with the item itself, so the walk starts one above it and the innermost
  // accessible ancestor wins.
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
    if (is_accessible(*it->first, it->second)) {
      return ItemHandle{it->first, it->second};
    }
  }
  return std::nullopt;
}

std::optional<ItemHandle> accessible_item_for(const ComponentRc& component, std::uint32_t index) {
  if (is_accessible(*component, index)) {
    return ItemHandle{component, index};
  }
  return accessible_parent(component, index);
}

std::vector<AccessibleNode> accessible_nodes(Component& root) {
  // The walk's reads are untracked, so they register no dependency with a watcher of this call.
  UntrackedScope untracked;
  return collect([&](auto enter, auto leave) { walk_items(root, enter, leave); }, true);
}

bool item_in_view(const ComponentRc& component, std::uint32_t index) {
  UntrackedScope untracked;
  const auto chain = item_ancestry(component, index);
  if (chain.empty()) {
    return false;
  }
  // What the window and the clipping items above the item leave visible, in window
  // coordinates; the root item is the window.
  float left = std::numeric_limits<float>::lowest();
  float top = left;
  float right = std::numeric_limits<float>::max();
  float bottom = right;
  float x = 0;
  float y = 0;
  // Every entry but the last is an ancestor: their offsets add up to the item's window origin,
  // while the window (first entry) and each clipping ancestor narrow the visible box.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    const ItemPtr item = chain[i].first->item_at(chain[i].second);
    const ItemGeometry& g = item_geometry(item);
    x += g.x.get();
    y += g.y.get();
    if (i == 0 || clips_children(item)) {
      left = std::max(left, x);
      top = std::max(top, y);
      right = std::min(right, x + g.width.get());
      bottom = std::min(bottom, y + g.height.get());
    }
  }
  const ItemGeometry& own = item_geometry(chain.back().first->item_at(chain.back().second));
  x += own.x.get();
  y += own.y.get();
  // An item of no width or height is a line or a point: in view when that lies inside.
  const auto overlaps = [](float start, float length, float from, float to) {
    // Example: start 10, length 0, box 0 to 10 is not in view, because a point must lie before the
    // box's right edge.
    return length > 0 ? start < to && start + length > from : start >= from && start < to;
  };
  return overlaps(x, own.width.get(), left, right) && overlaps(y, own.height.get(), top, bottom);
}

}  // namespace qm::ui
