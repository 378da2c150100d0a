/*
 * Flattens a declared tree of item and dynamic nodes into the arrays of a ComponentType: the nodes
 * with a tag for each, the items, and for each listed dynamic part the node that holds it. The
 * children of every item node sit in one contiguous block of `nodes`. TreeBuilder writes straight
 * into the type it is given. build_component_type then sets the teardown order to part order, and
 * set_release_order may replace it with a permutation of the same parts. find_node maps a member
 * tag back to its node index, and any inconsistency stops through fatal.
 */
#include "ui/model/item_tree.h"

#include <algorithm>
#include <string>

#include "ui/fatal.h"

namespace qm::ui {
namespace {

class TreeBuilder {
 public:
  TreeBuilder(ComponentType& type, std::span<const DynamicRef> parts) : type_(type), parts_(parts) {
    type_.dynamic_parts.resize(parts.size());
    // kUnplaced marks each part slot until a dynamic node claims it, so build can tell afterwards
    // whether some part was never placed.
    type_.dynamic_nodes.assign(parts.size(), kUnplaced);
  }

  void build(const NodeDecl& root) {
    if (root.kind != NodeKind::Item) {
      fatal("item tree: the root must be an item");
    }
    // The root takes index 0 and is its own parent; the ancestry walk in item_walk stops at node
    // 0.
    push(root, 0);
    emit_children(root, 0);
    // Each listed part must be placed exactly once: push catches a part placed twice, and this
    // check catches a part placed nowhere.
    if (std::find(type_.dynamic_nodes.begin(), type_.dynamic_nodes.end(), kUnplaced) !=
        type_.dynamic_nodes.end()) {
      fatal("item tree: a dynamic part has no node");
    }
  }

 private:
  static constexpr std::uint32_t kUnplaced = 0xFFFFFFFFU;

  void push(const NodeDecl& decl, std::uint32_t parent) {
    ItemTreeNode node;
    node.kind = decl.kind;
    node.parent = parent;
    // The new node's index is the current size, so dynamic_nodes can record it before the node is
    // appended.
    const auto index = static_cast<std::uint32_t>(type_.nodes.size());
    // Tags must be unique across all nodes, item and dynamic alike, because find_node returns the
    // first match.
    if (std::find(type_.node_tags.begin(), type_.node_tags.end(), decl.tag) !=
        type_.node_tags.end()) {
      fatal("item tree: a member declared twice");
    }
    type_.node_tags.push_back(decl.tag);
    if (decl.kind == NodeKind::Item) {
      node.accessible = decl.accessible;
      node.item_index = static_cast<std::uint32_t>(type_.items.size());
      type_.items.push_back(decl.item);
    } else {
      // A part's position in `parts` becomes its dynamic_index, so dynamic_parts and dynamic_nodes
      // follow the caller's part order, not tree order.
      const auto found = std::find_if(parts_.begin(), parts_.end(),
                                      [&](const DynamicRef& r) { return r.tag == decl.tag; });
      if (found == parts_.end()) {
        fatal("item tree: dynamic node of a part the component does not list");
      }
      node.dynamic_index = static_cast<std::uint32_t>(found - parts_.begin());
      if (type_.dynamic_nodes[node.dynamic_index] != kUnplaced) {
        fatal("item tree: dynamic part placed twice");
      }
      type_.dynamic_nodes[node.dynamic_index] = index;
      type_.dynamic_parts[node.dynamic_index] = found->get;
    }
    type_.nodes.push_back(node);
  }

  // The children of `decl` get the next block; then, in order, each child's own subtree.
  void emit_children(const NodeDecl& decl, std::uint32_t index) {
    // The children start wherever the array ends now. For a root with three children they take 1
    // to 3, and the first child's own children then start at 4.
    const auto first = static_cast<std::uint32_t>(type_.nodes.size());
    type_.nodes[index].first_child = first;
    type_.nodes[index].child_count = static_cast<std::uint32_t>(decl.children.size());
    for (const NodeDecl& child : decl.children) {
      push(child, index);
    }
    // Descent waits until all siblings are pushed, which keeps their block contiguous. Only item
    // children are descended, so a dynamic node's declared children are never emitted and its
    // child fields are not set here.
    for (std::size_t i = 0; i < decl.children.size(); ++i) {
      if (decl.children[i].kind == NodeKind::Item) {
        emit_children(decl.children[i], first + static_cast<std::uint32_t>(i));
      }
    }
  }

  ComponentType& type_;
  std::span<const DynamicRef> parts_;
};

}  // namespace

ComponentType build_component_type(const NodeDecl& root, std::span<const DynamicRef> parts) {
  ComponentType type;
  TreeBuilder(type, parts).build(root);
  // The default teardown order is part order, so release_order[i] == i.
  type.release_order.resize(parts.size());
  for (std::uint32_t i = 0; i < parts.size(); ++i) {
    type.release_order[i] = i;
  }
  return type;
}

void set_release_order(ComponentType& type, std::span<const DynamicRef> parts,
                       std::span<const DynamicRef> order) {
  // `order` must name every part once, matched by tag. The type changes only after every check has
  // passed.
  std::vector<std::uint32_t> release;
  for (const DynamicRef& part : order) {
    const auto found = std::find_if(parts.begin(), parts.end(),
                                    [&](const DynamicRef& r) { return r.tag == part.tag; });
    if (found == parts.end()) {
      fatal("teardown order: a part the component does not list");
    }
    const auto index = static_cast<std::uint32_t>(found - parts.begin());
    if (std::find(release.begin(), release.end(), index) != release.end()) {
      fatal("teardown order: a part listed twice");
    }
    release.push_back(index);
  }
  // Unknown and repeated entries have already failed, so a matching size means every part appears.
  if (release.size() != parts.size()) {
    fatal("teardown order: a part is missing");
  }
  type.release_order = std::move(release);
}

// The linear scan over node_tags gives an index into `nodes`, because tags are pushed in node
// order.
std::uint32_t find_node(const ComponentType& type, const void* tag) {
  const auto found = std::find(type.node_tags.begin(), type.node_tags.end(), tag);
  if (found == type.node_tags.end()) {
    fatal("item tree: no node for this member");
  }
  return static_cast<std::uint32_t>(found - type.node_tags.begin());
}

}  // namespace qm::ui
