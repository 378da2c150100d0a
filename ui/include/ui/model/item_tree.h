#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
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
  // Names the member path the node was declared with (`detail::kPathTag`).
  const void* tag = nullptr;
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
  // By node: the tag of the member path it was declared with.
  std::vector<const void*> node_tags;
  // The dynamic indices in the order a teardown releases their instances.
  std::vector<std::uint32_t> release_order;
};

// A member reached through members, for a part embedded as a plain member of its host:
// `MemberPath<&Screen::sidebar, &SidebarContent::rows>`.
template <auto... Path>
struct MemberPath {};

namespace detail {

template <class M>
struct MemberClass;
template <class T, class C>
struct MemberClass<T C::*> {
  using type = C;
};

// Its address names one member path across translation units.
template <auto... Path>
inline constexpr char kPathTag = 0;

template <auto First, auto... Rest, class Object>
auto& follow(Object& object) {
  if constexpr (sizeof...(Rest) == 0) {
    return object.*First;
  } else {
    return follow<Rest...>(object.*First);
  }
}

template <auto First, auto... Rest>
auto& follow_from(Component& component) {
  using Owner = typename MemberClass<decltype(First)>::type;
  return follow<First, Rest...>(static_cast<Owner&>(component));
}

template <auto First, auto... Rest>
const auto& follow_from(const Component& component) {
  using Owner = typename MemberClass<decltype(First)>::type;
  return follow<First, Rest...>(static_cast<const Owner&>(component));
}

template <auto First, auto... Rest>
struct PathTargetOf {
  using type = std::remove_cvref_t<decltype(follow<First, Rest...>(
      std::declval<typename MemberClass<decltype(First)>::type&>()))>;
};

// The type a member path ends at.
template <auto... Path>
using PathTarget = typename PathTargetOf<Path...>::type;

template <auto... Path>
ItemPtr get_item(Component& component) {
  return ItemPtr(&follow_from<Path...>(component));
}

template <auto... Path>
DynamicPart& get_dynamic(Component& component) {
  return follow_from<Path...>(component);
}

template <auto Member>
constexpr auto as_path() {
  if constexpr (std::is_member_pointer_v<decltype(Member)>) {
    return MemberPath<Member>{};
  } else {
    return Member;
  }
}

}  // namespace detail

struct DynamicRef {
  const void* tag;
  DynamicGetter get;
};

template <auto... Path>
constexpr DynamicRef dynamic_ref(MemberPath<Path...>) {
  return DynamicRef{&detail::kPathTag<Path...>, &detail::get_dynamic<Path...>};
}

// A component's conditionals and repeaters in its own order: the position in this list is
// the dynamic index, and `update_dynamic_nodes` refreshes them in this order. Entries are
// members of the component or `MemberPath`s into an embedded part.
template <auto... Members>
struct DynamicParts {
  static constexpr std::array<DynamicRef, sizeof...(Members)> kRefs{
      dynamic_ref(detail::as_path<Members>())...};
};

// An embedded part's list numbered after the host's own: `own + part`.
template <auto... A, auto... B>
constexpr DynamicParts<A..., B...> operator+(DynamicParts<A...>, DynamicParts<B...>) {
  return {};
}

// Declaration helpers: `item<&C::background_>(children...)`, `accessible_item<&C::label_>()`
// and `dynamic<&C::rows_>()` build the tree a component returns from `declare_tree()`. A
// longer path (`item<&C::sidebar, &SidebarContent::card>()`) reaches into an embedded part.
template <auto... Path, class... Children>
[[nodiscard]] NodeDecl item(Children... children) {
  return NodeDecl{
      NodeKind::Item, false, &detail::get_item<Path...>, &detail::kPathTag<Path...>, {children...}};
}

template <auto... Path, class... Children>
[[nodiscard]] NodeDecl accessible_item(Children... children) {
  return NodeDecl{
      NodeKind::Item, true, &detail::get_item<Path...>, &detail::kPathTag<Path...>, {children...}};
}

template <auto... Path>
[[nodiscard]] NodeDecl dynamic() {
  return NodeDecl{NodeKind::Dynamic, false, nullptr, &detail::kPathTag<Path...>, {}};
}

// Numbers the declared tree. Every part of `parts` must appear exactly once as a dynamic
// node, and no member path twice; anything else is a broken declaration and fatal.
[[nodiscard]] ComponentType build_component_type(const NodeDecl& root,
                                                 std::span<const DynamicRef> parts);

// Makes a teardown release the parts in `order` (each of `parts` exactly once; anything
// else is a broken declaration and fatal) rather than in their dynamic-index order.
void set_release_order(ComponentType& type, std::span<const DynamicRef> parts,
                       std::span<const DynamicRef> order);

// The node declared with the member path `tag` names; fatal when the tree has none.
[[nodiscard]] std::uint32_t find_node(const ComponentType& type, const void* tag);

}  // namespace qm::ui
