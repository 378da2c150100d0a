#include "ui/a11y/accessible_tree.h"

#include "ui/model/item_walk.h"

namespace qm::ui {

std::vector<AccessibleNode> accessible_nodes(Component& root) {
  std::vector<AccessibleNode> nodes;
  UntrackedScope untracked;
  walk_items(
      root,
      [&](const PlacedItem& placed) {
        if (placed.component.item_array()[placed.index].accessible) {
          const ItemGeometry& g = item_geometry(placed.item);
          nodes.push_back(
              AccessibleNode{placed.component.weak_from_this(), placed.index,
                             placed.component.item_role(placed.index),
                             ItemRect{placed.x, placed.y, g.width.get(), g.height.get()}});
        }
        return true;
      },
      [](const PlacedItem&) {});
  return nodes;
}

}  // namespace qm::ui
