#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"

// A part of the workspace that is not built yet, held in the workspace's tree with the node
// count and dynamic-node places of the finished part, so the workspace's numbering, order and
// forwarding are the final ones while the parts are filled in one by one.
namespace qm::client {

// What an interim conditional builds: nothing to see.
class InterimPart final : public ui::ComponentOf<InterimPart> {
 public:
  using ComponentOf::ComponentOf;
  static ui::NodeDecl declare_tree() { return ui::item<&InterimPart::root>(); }
  ui::EmptyItem root;
};

// One block of a part's tree: the children `first` .. `last` of local node `parent`. Blocks
// are listed in the order they are numbered (each parent's block after its parent's).
struct PartBlock {
  std::uint32_t parent;
  std::uint32_t first;
  std::uint32_t last;
};

// `Shape` names `kBlocks` and `kDynamic` (the local nodes of the part's conditionals, in
// their dynamic order); `Root` is the root item's kind. The conditionals stay empty.
template <class Root, class Shape>
struct EmbeddedPart {
  static constexpr std::size_t kNodes = Shape::kBlocks[std::size(Shape::kBlocks) - 1].last + 1;
  static constexpr std::size_t kDynamicCount = std::size(Shape::kDynamic);

  Root root;
  std::array<ui::EmptyItem, kNodes> items;
  std::array<ui::Conditional<InterimPart>, kDynamicCount> parts;

  // Local node `index`'s dynamic number, or -1 for an item.
  static constexpr int dynamic_number(std::uint32_t index) {
    for (std::size_t i = 0; i < kDynamicCount; ++i) {
      if (Shape::kDynamic[i] == index) return static_cast<int>(i);
    }
    return -1;
  }

  template <auto Member>
  static ui::NodeDecl declare_tree() {
    return node<Member>(0, std::make_index_sequence<kNodes>{},
                        std::make_index_sequence<kDynamicCount>{});
  }

  template <auto Member>
  static constexpr std::array<ui::DynamicRef, kDynamicCount> dynamic_refs() {
    return refs<Member>(std::make_index_sequence<kDynamicCount>{});
  }

 private:
  template <auto Member, std::size_t I>
  static ui::ItemPtr item_getter(ui::Component& host) {
    using Host = typename ui::detail::MemberClass<decltype(Member)>::type;
    EmbeddedPart& part = static_cast<Host&>(host).*Member;
    if constexpr (I == 0) {
      return ui::ItemPtr(&part.root);
    } else {
      return ui::ItemPtr(&part.items[I]);
    }
  }

  template <auto Member, std::size_t I>
  static ui::DynamicPart& dynamic_getter(ui::Component& host) {
    using Host = typename ui::detail::MemberClass<decltype(Member)>::type;
    return (static_cast<Host&>(host).*Member).parts[I];
  }

  template <auto Member, std::size_t I>
  static constexpr char kTag = 0;

  template <auto Member, std::size_t... I>
  static constexpr std::array<ui::DynamicRef, kDynamicCount> refs(std::index_sequence<I...>) {
    return {ui::DynamicRef{&kTag<Member, I>, &dynamic_getter<Member, I>}...};
  }

  template <auto Member, std::size_t... Items, std::size_t... Parts>
  static ui::NodeDecl node(std::uint32_t index, std::index_sequence<Items...> items,
                           std::index_sequence<Parts...> parts) {
    static constexpr ui::ItemGetter kItems[] = {&item_getter<Member, Items>...};
    static constexpr const void* kTags[] = {&kTag<Member, Parts>..., nullptr};
    if (const int d = dynamic_number(index); d >= 0) {
      return ui::NodeDecl{ui::NodeKind::Dynamic, false, nullptr, kTags[d], {}};
    }
    ui::NodeDecl decl{ui::NodeKind::Item, false, kItems[index], nullptr, {}};
    for (const PartBlock& block : Shape::kBlocks) {
      if (block.parent != index) continue;
      for (std::uint32_t child = block.first; child <= block.last; ++child) {
        decl.children.push_back(node<Member>(child, items, parts));
      }
    }
    return decl;
  }
};

// The shapes of the parts still to come: node counts and the places of their dynamic nodes.
struct RailShape {
  static constexpr PartBlock kBlocks[] = {
      {0, 1, 16}, {16, 17, 20}, {20, 21, 24}, {24, 25, 30}, {30, 31, 33}};
  static constexpr std::uint32_t kDynamic[] = {17, 21, 25, 31};
};
struct ChannelColumnShape {
  static constexpr PartBlock kBlocks[] = {{0, 1, 12},   {1, 13, 21},  {21, 22, 28}, {28, 29, 54},
                                          {54, 55, 60}, {12, 61, 74}, {74, 75, 77}};
  static constexpr std::uint32_t kDynamic[] = {5, 6, 22, 29, 9, 55, 56, 11, 61, 62, 63, 75};
};
struct ChannelHeaderShape {
  static constexpr PartBlock kBlocks[] = {{0, 1, 11}, {11, 12, 15}};
  static constexpr std::uint32_t kDynamic[] = {2, 12, 13, 7};
};
struct ChatShape {
  static constexpr PartBlock kBlocks[] = {{0, 1, 5}, {5, 6, 12}};
  static constexpr std::uint32_t kDynamic[] = {10, 2, 3, 4};
};

}  // namespace qm::client
