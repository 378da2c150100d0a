#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "ui/model/items.h"
#include "ui/model/types.h"

namespace qm::ui {

class DynamicPart;

enum class NodeKind : std::uint8_t { Item = 0, Dynamic = 1 };

// One node of a component's item array. Item nodes: `child_count` children in one block
// from `first_child` (for a leaf, where the block would start), and `item_index` into the
// component's item list. Dynamic nodes: `dynamic_index`, the number of the conditional or
// repeater, whose instances hang below the node.
struct ItemTreeNode {
  NodeKind kind = NodeKind::Item;
  bool accessible = false;
  std::uint32_t child_count = 0;
  std::uint32_t first_child = 0;
  std::uint32_t parent = 0;
  std::uint32_t item_index = 0;
  std::uint32_t dynamic_index = 0;

  friend bool operator==(const ItemTreeNode&, const ItemTreeNode&) = default;
};

// A component's nodes in array order. Node 0 is the root item. The children of a node form
// one consecutive block, and the blocks follow one another in pre-order of their parents.
using ItemArray = std::span<const ItemTreeNode>;

using ItemGetter = ItemPtr (*)(Component&);
using DynamicGetter = DynamicPart& (*)(Component&);

// A node as a component declares it, before numbering.
struct NodeDecl {
  NodeKind kind = NodeKind::Item;
  bool accessible = false;
  ItemGetter item = nullptr;
  const void* dynamic_tag = nullptr;
  std::vector<NodeDecl> children;
};

// What every instance of one component type shares: the numbered tree, the item list and
// where its dynamic parts live. Built once per type from the type's declaration.
struct ComponentType {
  std::vector<ItemTreeNode> nodes;
  std::vector<ItemGetter> items;
  // By dynamic index.
  std::vector<DynamicGetter> dynamic_parts;
  std::vector<std::uint32_t> dynamic_nodes;
};

namespace detail {

template <class M>
struct MemberClass;
template <class T, class C>
struct MemberClass<T C::*> {
  using type = C;
};

// Its address names one member across translation units.
template <auto Member>
inline constexpr char kMemberTag = 0;

template <auto Member>
ItemPtr get_item(Component& component) {
  using Owner = typename MemberClass<decltype(Member)>::type;
  return ItemPtr(&(static_cast<Owner&>(component).*Member));
}

template <auto Member>
DynamicPart& get_dynamic(Component& component) {
  using Owner = typename MemberClass<decltype(Member)>::type;
  return static_cast<Owner&>(component).*Member;
}

}  // namespace detail

struct DynamicRef {
  const void* tag;
  DynamicGetter get;
};

// A component's conditionals and repeaters in its own order: the position in this list is
// the dynamic index, and `update_dynamic_nodes` refreshes them in this order.
template <auto... Members>
struct DynamicParts {
  static constexpr std::array<DynamicRef, sizeof...(Members)> kRefs{
      DynamicRef{&detail::kMemberTag<Members>, &detail::get_dynamic<Members>}...};
};

// Declaration helpers: `item<&C::background_>(children...)`, `accessible_item<&C::label_>()`
// and `dynamic<&C::rows_>()` build the tree a component returns from `declare_tree()`.
template <auto Member, class... Children>
[[nodiscard]] NodeDecl item(Children... children) {
  return NodeDecl{NodeKind::Item, false, &detail::get_item<Member>, nullptr, {children...}};
}

template <auto Member, class... Children>
[[nodiscard]] NodeDecl accessible_item(Children... children) {
  return NodeDecl{NodeKind::Item, true, &detail::get_item<Member>, nullptr, {children...}};
}

template <auto Member>
[[nodiscard]] NodeDecl dynamic() {
  return NodeDecl{NodeKind::Dynamic, false, nullptr, &detail::kMemberTag<Member>, {}};
}

// Numbers the declared tree. Every part of `parts` must appear exactly once as a dynamic
// node; anything else is a broken declaration and fatal.
[[nodiscard]] ComponentType build_component_type(const NodeDecl& root,
                                                 std::span<const DynamicRef> parts);

}  // namespace qm::ui
