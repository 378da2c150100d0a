#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/model/component.h"

namespace qm::ui {

// One item that accessibility shows: a node whose accessible flag is set, or the panel of a
// dialog (`Component::item_dialog_name`), which holds the accessible items below it.
struct AccessibleNode {
  ComponentWeak component;
  std::uint32_t index = 0;
  ItemRole role = ItemRole::None;
  // In window coordinates.
  ItemRect rect;
};

// Accessibility sees the item tree with only its accessible items: an accessible item's
// children are the nearest accessible items below it, the window's are those of the whole
// tree. What a visibility clip of no area hides (`hides_subtree`) is left out, as hit
// testing leaves it out; items merely scrolled out of view stay.

// The accessible children of item `index` of `component`; with -1, of the tree whose root
// `component` is. Geometry and instance reads are tracked, so a watcher of the call learns
// when the answer may change.
[[nodiscard]] std::vector<AccessibleNode> accessible_children(Component& component,
                                                              std::int32_t index);

// The nearest accessible item above item `index` of `component`; none when only the window
// is above it.
[[nodiscard]] std::optional<ItemHandle> accessible_parent(const ComponentRc& component,
                                                          std::uint32_t index);

// Item `index` of `component` when it is accessible, else the nearest accessible item above
// it: the accessible item that stands for it.
[[nodiscard]] std::optional<ItemHandle> accessible_item_for(const ComponentRc& component,
                                                            std::uint32_t index);

// Every accessible item of a tree in tree order, with its role and place.
[[nodiscard]] std::vector<AccessibleNode> accessible_nodes(Component& root);

// Whether any of item `index` of `component` lies inside the window and inside every item
// above it that clips: false for an item scrolled out of its list or below the window's
// edge, which a screen reader then does not take for shown. Untracked reads.
[[nodiscard]] bool item_in_view(const ComponentRc& component, std::uint32_t index);

}  // namespace qm::ui
