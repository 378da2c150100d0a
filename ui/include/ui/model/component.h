#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "ui/fatal.h"
#include "ui/layout/size_limits.h"
#include "ui/model/accessible_parts.h"
#include "ui/model/dynamic_part.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"
#include "ui/model/types.h"
#include "ui/style/palette.h"

namespace qm::ui {

class Clipboard;
class Component;
class EventStepQueue;
class InputDispatcher;
class TeardownTrace;
class Ticker;
class TextMeasurer;

// The platform window a tree of components is shown in.
class WindowAdapter {
 public:
  virtual ~WindowAdapter() = default;
  // Where the window's input goes; none for a window that takes no input.
  virtual InputDispatcher* input_dispatcher() { return nullptr; }
  // `component` is being torn down, still whole: afterwards the window keeps nothing that
  // refers to its own items (what it paints, input handles, accessible interfaces). Its
  // instances' items are theirs and leave in their own teardowns.
  virtual void unregister_items(const Component& component) { (void)component; }
};

// What every component of one window tree shares: the services its bindings and layouts
// use and the cell that holds the window once it exists. The services outlive the tree.
struct TreeContext {
  EventStepQueue* step_queue = nullptr;
  Ticker* ticker = nullptr;
  const TextMeasurer* measurer = nullptr;
  Clipboard* clipboard = nullptr;
  WidgetPalette palette;
  std::function<std::shared_ptr<WindowAdapter>()> create_window;
  std::shared_ptr<WindowAdapter> window;
  // Records every teardown of the tree when set (tests); it outlives the tree.
  TeardownTrace* teardown_trace = nullptr;
};

// Components live on the UI thread that made them; debug builds check it where the window
// enters a tree.
class HomeThread {
 public:
  void check() const {
#ifndef NDEBUG
    if (std::this_thread::get_id() != owner_) {
      fatal("UI component used off its home thread");
    }
#endif
  }

 private:
  std::thread::id owner_ = std::this_thread::get_id();
};

// How a new component is linked into its tree; handed to its constructor.
struct ComponentLinks {
  ComponentWeak parent;
  // The dynamic node of the parent that holds this component.
  std::uint32_t host_node = 0;
  std::shared_ptr<TreeContext> context;
  bool root = false;
};

using ItemVisitor = FunctionRef<VisitResult(Component&, std::uint32_t, ItemPtr)>;

namespace detail {
template <class T>
struct ComponentAllocator;
}  // namespace detail

// A live component: an item tree with properties, conditional and repeated parts. The
// window reaches a component only through these operations. Shared answers live here;
// components override what they answer themselves. Components are made with `make_root`
// or `make_child` as one shared block: the strong count keeps the data, weak handles only
// the allocation (and never upgrade again once the strong count has reached zero).
//
// Teardown, when the last strong handle goes and before any member is destroyed:
//   1. the component's items leave the window at once (`WindowAdapter::unregister_items`);
//      a tree that never had a window skips this and does not get one;
//   2. its conditionals and repeaters release their instances, one part after the other
//      in its `dynamic_parts()` order (or its `teardown_order()`), each instance's own
//      teardown complete before the next begins, rows first row first;
//   3. the destructor takes the rest (items, properties, bindings, callbacks, models);
//      the links to itself, its parent and the tree's shared context go last.
// `TreeContext::teardown_trace` records these steps. UI thread only.
class Component : public std::enable_shared_from_this<Component> {
 public:
  explicit Component(ComponentLinks links) : links_(std::move(links)) {}
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  // Index -1 visits node 0 alone; otherwise the children of item node `index`. The walk
  // does not descend by itself: the visitor walks a visited node's children if it wants.
  virtual VisitResult walk_children(std::int32_t index, TraversalOrder order, ItemVisitor visitor);
  virtual ItemPtr item_at(std::uint32_t index);
  virtual InstanceRange instance_range(std::uint32_t dynamic_index);
  // Empty when that instance does not exist.
  virtual ComponentWeak instance_at(std::uint32_t dynamic_index, std::size_t instance);
  virtual ItemArray item_array() const = 0;
  // The parent's dynamic node that holds this component; none for a root or an orphan.
  virtual std::optional<ItemHandle> host_item() const;
  virtual bool graft_into(const ComponentWeak& tree, std::uint32_t index);
  virtual std::size_t row_index() const { return kNotARow; }
  virtual SizeLimits size_limits(Orientation orientation) const;
  // Brings every conditional and repeater in line with its condition or model, and the
  // instances below them; true when an instance was created or removed anywhere.
  virtual bool update_dynamic_nodes() { return false; }
  virtual ItemRect item_rect(std::uint32_t index) const;
  virtual ItemRole item_role(std::uint32_t index) const;
  virtual std::optional<std::string> item_a11y_text(std::uint32_t index, A11yTextKind kind) const;
  virtual void perform_item_action(std::uint32_t index, const ItemAction& action);
  virtual ActionSet item_actions(std::uint32_t index) const;
  virtual std::optional<std::string> item_debug_info(std::uint32_t index) const;
  // With `create`, makes the tree's window on first use; without, empty until it exists.
  std::shared_ptr<WindowAdapter> owning_window(bool create) const;
  // Walks the live instances of one conditional or repeater; the continue value or the
  // number of the instance in which the visitor stopped.
  virtual VisitResult visit_dynamic_children(std::uint32_t dynamic_index, TraversalOrder order,
                                             ItemVisitor visitor);
  // Runs once after the component has been linked and stored by its owner, with
  // dependency recording off (a row's data is already set when it runs).
  virtual void init() {}
  // The accessible object id of item `index` (what automation finds a control by); none by
  // default. Exposed as the accessible object's object name.
  virtual std::optional<std::string> item_accessible_id(std::uint32_t index) const;
  // What assistive technology says of item `index` beyond its label: a field with no label
  // is described by the hint it shows while empty. None by default.
  virtual std::optional<std::string> item_accessible_description(std::uint32_t index) const;
  // When item `index` is the panel of a dialog shown inside the window: the dialog's name.
  // Accessibility presents the panel as a dialog that holds the accessible items below it;
  // the item keeps its own answers (no role, texts or actions). None by default.
  virtual std::optional<std::string> item_dialog_name(std::uint32_t index) const;

  [[nodiscard]] const ComponentLinks& links() const { return links_; }
  [[nodiscard]] TreeContext& context() const { return *links_.context; }

  // The parent, when it still lives.
  template <class Host>
  [[nodiscard]] std::shared_ptr<Host> parent() const {
    return std::static_pointer_cast<Host>(links_.parent.lock());
  }

  // `read(host)` while the parent lives; once it is gone, the result type's default (false,
  // the empty text, 0, no model).
  template <class Host, class F>
  [[nodiscard]] auto from_parent(F&& read) const -> std::invoke_result_t<F, Host&> {
    if (const std::shared_ptr<Host> host = parent<Host>()) {
      return std::forward<F>(read)(*host);
    }
    return {};
  }

 protected:
  // A strong handle on this component; fatal when it was never owned or is going away.
  [[nodiscard]] ComponentRc self() const;
  // Teardown step 2: every instance of every dynamic part goes, in the component's order.
  virtual void release_instances() {}

  HomeThread home_;

 private:
  template <class T>
  friend struct detail::ComponentAllocator;
  // Teardown steps 1 and 2; the destructor is step 3.
  void tear_down();

  ComponentLinks links_;
  bool torn_down_ = false;
  // Walks of this component's children under way (see `walk_children`).
  std::uint32_t open_walks_ = 0;
};

[[noreturn]] void fatal_invalid_dynamic_index(std::uint32_t dynamic_index);

// The base of a concrete component `Derived`. Derived declares its tree once:
//   static NodeDecl declare_tree();
// and, when it has conditionals or repeaters, their order:
//   static constexpr auto dynamic_parts() { return DynamicParts<&Derived::a_, ...>{}; }
// and, when its teardown must release them in another order, the same parts in that order:
//   static constexpr auto teardown_order() { return DynamicParts<&Derived::b_, &Derived::a_>{}; }
// and, when it has items accessibility sees, what they answer (see accessible_parts.h):
//   static A11yList accessible_parts();
// The item array, item list, node and dynamic-node numbering and the accessibility answers
// by node are derived from that, once per type.
template <class Derived>
class ComponentOf : public Component {
 public:
  using Component::Component;

  // The number of the node declared with this member path; fatal when the tree has none.
  template <auto... Path>
  [[nodiscard]] static std::uint32_t node_of() {
    static const std::uint32_t kNode = find_node(type(), &detail::kPathTag<Path...>);
    return kNode;
  }

  static const ComponentType& type() {
    static const ComponentType kType = [] {
      if constexpr (requires { Derived::dynamic_parts(); }) {
        using Parts = decltype(Derived::dynamic_parts());
        ComponentType t = build_component_type(Derived::declare_tree(), Parts::kRefs);
        if constexpr (requires { Derived::teardown_order(); }) {
          using Order = decltype(Derived::teardown_order());
          set_release_order(t, Parts::kRefs, Order::kRefs);
        }
        return t;
      } else {
        return build_component_type(Derived::declare_tree(), {});
      }
    }();
    return kType;
  }

  ItemArray item_array() const override { return type().nodes; }

  ItemPtr item_at(std::uint32_t index) override {
    const auto& nodes = type().nodes;
    if (index >= nodes.size()) {
      fatal("index out of bounds: the len is " + std::to_string(nodes.size()) +
            " but the index is " + std::to_string(index));
    }
    const ItemTreeNode& node = nodes[index];
    if (node.kind != NodeKind::Item) {
      fatal("get_item_ref called on dynamic tree");
    }
    return type().items[node.item_index](*this);
  }

  InstanceRange instance_range(std::uint32_t dynamic_index) override;
  ComponentWeak instance_at(std::uint32_t dynamic_index, std::size_t instance) override;
  bool update_dynamic_nodes() override;
  VisitResult visit_dynamic_children(std::uint32_t dynamic_index, TraversalOrder order,
                                     ItemVisitor visitor) override;

  ItemRole item_role(std::uint32_t index) const override {
    const A11yAnswers* answers = declared_answers(index);
    return answers != nullptr ? answers->role : ItemRole::None;
  }
  std::optional<std::string> item_a11y_text(std::uint32_t index, A11yTextKind kind) const override {
    const A11yAnswers* answers = declared_answers(index);
    if (answers == nullptr) {
      return std::nullopt;
    }
    if (kind == A11yTextKind::Label && answers->label.is_set()) {
      return answers->label(*this);
    }
    return answers->texts != nullptr ? answers->texts(*this, kind) : std::nullopt;
  }
  ActionSet item_actions(std::uint32_t index) const override {
    const A11yAnswers* answers = declared_answers(index);
    return answers != nullptr ? answers->actions : ActionSet{};
  }
  void perform_item_action(std::uint32_t index, const ItemAction& action) override {
    const A11yAnswers* answers = declared_answers(index);
    if (answers != nullptr && answers->perform != nullptr) {
      answers->perform(*this, action);
    }
  }
  std::optional<std::string> item_accessible_id(std::uint32_t index) const override {
    const A11yAnswers* answers = declared_answers(index);
    return answers != nullptr ? answers->id(*this) : std::nullopt;
  }
  std::optional<std::string> item_accessible_description(std::uint32_t index) const override {
    const A11yAnswers* answers = declared_answers(index);
    return answers != nullptr ? answers->description(*this) : std::nullopt;
  }
  std::optional<std::string> item_dialog_name(std::uint32_t index) const override {
    const A11yAnswers* answers = declared_answers(index);
    return answers != nullptr ? answers->dialog_name(*this) : std::nullopt;
  }

 protected:
  void release_instances() override {
    for (const std::uint32_t dynamic_index : type().release_order) {
      dynamic_part(dynamic_index).release_instances();
    }
  }

  // What the declaration says of node `index`; none when it says nothing.
  static const A11yAnswers* declared_answers(std::uint32_t index) {
    if constexpr (requires { Derived::accessible_parts(); }) {
      static const A11yTable kTable(type(), A11yList(Derived::accessible_parts()).answers());
      return kTable.at(index);
    } else {
      return nullptr;
    }
  }

  DynamicPart& dynamic_part(std::uint32_t dynamic_index) {
    const auto& parts = type().dynamic_parts;
    if (dynamic_index >= parts.size()) {
      fatal_invalid_dynamic_index(dynamic_index);
    }
    return parts[dynamic_index](*this);
  }
};

// The number of the node declared with this member path, from the component the path
// starts at: `node_of<&Dialog::cancel_button, &ButtonCore::face>()`.
template <auto First, auto... Rest>
[[nodiscard]] std::uint32_t node_of() {
  using Owner = typename detail::MemberClass<decltype(First)>::type;
  return Owner::template node_of<First, Rest...>();
}

// The node accessibility sees for the member at this path: the item's own node, or a
// widget's accessible item (a button's face, a field's input).
template <auto... Path>
[[nodiscard]] std::uint32_t accessible_node_of() {
  using Target = detail::PathTarget<Path...>;
  if constexpr (AccessibleWidget<Target>) {
    return node_of<Path..., Target::a11y_node()>();
  } else {
    return node_of<Path...>();
  }
}

namespace detail {

// Allocates a component's block as `std::make_shared` would. The shared block destroys its
// object through this allocator's `destroy` when the last strong handle goes: the hook
// that runs the teardown while every member is still whole.
template <class T>
struct ComponentAllocator {
  using value_type = T;

  ComponentAllocator() = default;
  template <class U>
  explicit(false) ComponentAllocator(const ComponentAllocator<U>&) {}

  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) { std::allocator<T>{}.deallocate(p, n); }

  template <class U>
  void destroy(U* p) {
    if constexpr (std::is_base_of_v<Component, U>) {
      p->tear_down();
    }
    p->~U();
  }

  template <class U>
  friend bool operator==(const ComponentAllocator&, const ComponentAllocator<U>&) {
    return true;
  }
};

}  // namespace detail

// Makes the root component of a window tree.
template <class C, class... Args>
std::shared_ptr<C> make_root(std::shared_ptr<TreeContext> context, Args&&... args) {
  if (!context) {
    fatal("component tree without a context");
  }
  return std::allocate_shared<C>(
      detail::ComponentAllocator<C>{},
      ComponentLinks{.parent = {}, .host_node = 0, .context = std::move(context), .root = true},
      std::forward<Args>(args)...);
}

// Makes a component below `host`, held by the host's dynamic node `host_node`.
template <class C, class... Args>
std::shared_ptr<C> make_child(Component& host, std::uint32_t host_node, Args&&... args) {
  return std::allocate_shared<C>(detail::ComponentAllocator<C>{},
                                 ComponentLinks{.parent = host.weak_from_this(),
                                                .host_node = host_node,
                                                .context = host.links().context,
                                                .root = false},
                                 std::forward<Args>(args)...);
}

template <class Derived>
InstanceRange ComponentOf<Derived>::instance_range(std::uint32_t dynamic_index) {
  return dynamic_part(dynamic_index).instance_range();
}

template <class Derived>
ComponentWeak ComponentOf<Derived>::instance_at(std::uint32_t dynamic_index, std::size_t instance) {
  return dynamic_part(dynamic_index).instance_at(instance);
}

template <class Derived>
bool ComponentOf<Derived>::update_dynamic_nodes() {
  home_.check();
  const ComponentType& t = type();
  bool changed = false;
  for (std::size_t i = 0; i < t.dynamic_parts.size(); ++i) {
    changed = t.dynamic_parts[i](*this).update(*this, t.dynamic_nodes[i]) || changed;
  }
  return changed;
}

template <class Derived>
VisitResult ComponentOf<Derived>::visit_dynamic_children(std::uint32_t dynamic_index,
                                                         TraversalOrder order,
                                                         ItemVisitor visitor) {
  return dynamic_part(dynamic_index).visit(order, visitor);
}

}  // namespace qm::ui
