#pragma once

#include <cstdint>
#include <vector>

#include "ui/model/component.h"

namespace qm::ui {

// One item that accessibility shows: a node whose accessible flag is set.
struct AccessibleNode {
  ComponentWeak component;
  std::uint32_t index = 0;
  ItemRole role = ItemRole::None;
  // In window coordinates.
  ItemRect rect;
};

// The accessible items of a tree in tree order, with their roles and places; what the
// platform's accessibility bridge exposes as the window's children.
[[nodiscard]] std::vector<AccessibleNode> accessible_nodes(Component& root);

}  // namespace qm::ui
