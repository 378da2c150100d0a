/*
 * Walks from an item up through its own component's tree, then into each host component whose
 * dynamic node embeds it, and builds a chain of (component, node) pairs that starts at the
 * outermost root. item_window_position sums the x and y of every link, and item_shown fails if any
 * link clips with no size. A component whose host is gone gives an empty chain, which both treat
 * as having no position or as not shown.
 */
#include "ui/model/item_walk.h"

#include <algorithm>

namespace qm::ui {

std::vector<std::pair<ComponentRc, std::uint32_t>> item_ancestry(const ComponentRc& component,
                                                                 std::uint32_t index) {
  std::vector<std::pair<ComponentRc, std::uint32_t>> chain;
  ComponentRc current = component;
  // Within one component, parents are followed up to node 0, the root item, which is recorded as
  // well.
  std::uint32_t node = index;
  while (true) {
    const ItemArray nodes = current->item_array();
    chain.emplace_back(current, node);
    while (node != 0) {
      node = nodes[node].parent;
      chain.emplace_back(current, node);
    }
    // Only a component flagged as root ends the walk; any other component must reach a live host.
    if (current->links().root) {
      break;
    }
    const std::optional<ItemHandle> host = current->host_item();
    if (!host) {
      return {};  // an orphan: its host is gone
    }
    ComponentRc next = host->component.lock();
    if (!next) {
      return {};
    }
    // The host's dynamic node is no item: the item that holds it comes next.
    node = next->item_array()[host->index].parent;
    current = std::move(next);
  }
  // The pairs were collected leaf first and are reversed so the outermost root comes first.
  std::reverse(chain.begin(), chain.end());
  return chain;
}

std::optional<std::pair<float, float>> item_window_position(const ComponentRc& component,
                                                            std::uint32_t index) {
  const auto chain = item_ancestry(component, index);
  if (chain.empty()) {
    return std::nullopt;
  }
  // Each item's x and y are relative to its parent, so a root at (0,0), a child at (10,5) and a
  // leaf at (3,2) give the window position (13,7).
  float x = 0;
  float y = 0;
  for (const auto& [owner, node] : chain) {
    const ItemGeometry& g = item_geometry(owner->item_at(node));
    x += g.x.get_untracked();
    y += g.y.get_untracked();
  }
  return std::pair{x, y};
}

bool clips_children(ItemPtr item) {
  if (auto* const* c = std::get_if<ClipItem*>(&item)) {
    return (*c)->clip.get();
  }
  // A Flickable always clips, a ClipItem only when its clip property is set, and every other kind
  // never clips.
  return std::holds_alternative<FlickableItem*>(item);
}

bool hides_subtree(ItemPtr item) {
  if (!clips_children(item)) {
    return false;
  }
  const ItemGeometry& g = item_geometry(item);
  // A clipping item with zero or negative width or height shows nothing of its subtree.
  return g.width.get() <= 0 || g.height.get() <= 0;
}

bool item_shown(const ComponentRc& component, std::uint32_t index) {
  const auto chain = item_ancestry(component, index);
  // An empty chain, the orphan case, counts as not shown.
  return !chain.empty() && std::none_of(chain.begin(), chain.end(), [](const auto& link) {
    return hides_subtree(link.first->item_at(link.second));
  });
}

std::uint32_t item_node(Component& component, const void* item) {
  const ItemArray nodes = component.item_array();
  // Only Item nodes are compared, by address, because a dynamic node has no item of its own.
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].kind == NodeKind::Item &&
        std::visit([](auto* p) { return static_cast<const void*>(p); }, component.item_at(i)) ==
            item) {
      return i;
    }
  }
  fatal("item not in its component's tree");
}

}  // namespace qm::ui
