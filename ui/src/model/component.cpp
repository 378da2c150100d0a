/*
 * Implements the base Component's teardown, child walking and default answers. tear_down
 * unregisters the component's items from the tree's window if one exists, then releases instances;
 * the destructor then drops the parent and context links, reporting each step to the tree's
 * teardown trace when there is one. walk_children visits item nodes directly and passes dynamic
 * nodes to visit_dynamic_children, holding a strong self handle for the outermost walk only. The
 * base item and instance accessors are fatal for any index, and the accessibility and action hooks
 * answer nothing.
 */
#include "ui/model/component.h"

#include <string>

#include "ui/model/teardown_trace.h"

namespace qm::ui {

void fatal_invalid_dynamic_index(std::uint32_t dynamic_index) {
  fatal("invalid dyn_index " + std::to_string(dynamic_index));
}

void Component::tear_down() {
  home_.check();
  // The destructor unlinks and traces only components that went through here.
  torn_down_ = true;
  TeardownTrace* trace = links_.context ? links_.context->teardown_trace : nullptr;
  if (trace != nullptr) {
    trace->begin(*this);
  }
  // Read, never made: a tree that has no window has nothing to unregister.
  if (const std::shared_ptr<WindowAdapter> window =
          links_.context ? links_.context->window : nullptr) {
    window->unregister_items(*this);
  }
  if (trace != nullptr) {
    trace->record(TeardownTrace::Step::Unregister);
  }
  release_instances();
}

Component::~Component() {
  if (!torn_down_) {
    return;  // never owned by a shared block: nothing was linked
  }
  TeardownTrace* trace = links_.context ? links_.context->teardown_trace : nullptr;
  // The self link is the weak handle of `enable_shared_from_this`: it can no longer be
  // upgraded, and its storage goes with this base right after.
  if (trace != nullptr) {
    trace->record(TeardownTrace::Step::SelfLink);
  }
  // A root has no parent link to drop.
  if (!links_.root) {
    links_.parent.reset();
    if (trace != nullptr) {
      trace->record(TeardownTrace::Step::ParentLink);
    }
  }
  links_.context.reset();
  if (trace != nullptr) {
    trace->record(TeardownTrace::Step::SharedLink);
    trace->end();
  }
}

ComponentRc Component::self() const {
  // Fatal once the last shared owner is gone, or if the component was never held by a shared_ptr.
  ComponentRc strong = std::const_pointer_cast<Component>(weak_from_this().lock());
  if (!strong) {
    fatal("component used without a live self handle");
  }
  return strong;
}

VisitResult Component::walk_children(std::int32_t index, TraversalOrder order,
                                     ItemVisitor visitor) {
  home_.check();
  // Keeps this component alive even if a visitor drops the last other handle. A walk of an
  // item's children nested in a walk of the same component is covered by the outer one's
  // handle: a tree walk descends item by item, and a handle each time is most of its cost.
  ComponentRc keep_alive;
  // Only the outermost walk takes a handle; nested walks rely on it.
  if (open_walks_ == 0) {
    keep_alive = self();
  }
  // Declared after the handle, so the count drops while this component still lives.
  struct OpenWalk {
    std::uint32_t& count;
    explicit OpenWalk(std::uint32_t& c) : count(++c) {}
    OpenWalk(const OpenWalk&) = delete;
    OpenWalk& operator=(const OpenWalk&) = delete;
    ~OpenWalk() { --count; }
  } const open_walk(open_walks_);
  const ItemArray nodes = item_array();
  auto visit_node = [&](std::uint32_t node_index) {
    const ItemTreeNode& node = nodes[node_index];
    if (node.kind == NodeKind::Item) {
      return visitor(*this, node_index, item_at(node_index));
    }
    // A stop inside a dynamic node is reported with this node's index attached.
    const VisitResult inner = visit_dynamic_children(node.dynamic_index, order, visitor);
    if (inner.is_continue()) {
      return inner;
    }
    return VisitResult::stopped_in(static_cast<std::uint32_t>(inner.value()), node_index);
  };
  // -1 visits the root node itself rather than its children.
  if (index == -1) {
    return visit_node(0);
  }
  if (index < 0 || static_cast<std::size_t>(index) >= nodes.size()) {
    fatal("index out of bounds: the len is " + std::to_string(nodes.size()) + " but the index is " +
          std::to_string(index));
  }
  const ItemTreeNode& parent = nodes[static_cast<std::size_t>(index)];
  if (parent.kind != NodeKind::Item) {
    fatal("walk_children called on a dynamic node");
  }
  for (std::uint32_t i = 0; i < parent.child_count; ++i) {
    // Children sit contiguously from first_child: with first_child 4 and child_count 3, ascending
    // visits 4, 5, 6 and descending 6, 5, 4.
    const std::uint32_t child = order == TraversalOrder::Ascending
                                    ? parent.first_child + i
                                    : parent.first_child + parent.child_count - 1 - i;
    const VisitResult result = visit_node(child);
    // The first visitor that stops ends the walk, and its result is returned unchanged.
    if (!result.is_continue()) {
      return result;
    }
  }
  return VisitResult::continue_walk();
}

ItemPtr Component::item_at(std::uint32_t index) {
  fatal("index out of bounds: the len is 0 but the index is " + std::to_string(index));
}

InstanceRange Component::instance_range(std::uint32_t dynamic_index) {
  fatal_invalid_dynamic_index(dynamic_index);
}

ComponentWeak Component::instance_at(std::uint32_t dynamic_index, std::size_t) {
  fatal_invalid_dynamic_index(dynamic_index);
}

VisitResult Component::visit_dynamic_children(std::uint32_t dynamic_index, TraversalOrder,
                                              ItemVisitor) {
  fatal_invalid_dynamic_index(dynamic_index);
}

std::optional<ItemHandle> Component::host_item() const {
  if (links_.root) {
    return std::nullopt;
  }
  ComponentWeak parent = links_.parent;
  // A parent already destroyed gives no host.
  if (parent.expired()) {
    return std::nullopt;
  }
  return ItemHandle{std::move(parent), links_.host_node};
}

bool Component::graft_into(const ComponentWeak&, std::uint32_t) {
  if (links_.root) {
    return false;
  }
  fatal(
      "not yet implemented: generated components cannot be embedded into a foreign item tree "
      "yet");
}

SizeLimits Component::size_limits(Orientation) const { return kUnconstrainedLimits; }

ItemRect Component::item_rect(std::uint32_t index) const {
  const ItemArray nodes = item_array();
  // Out-of-range and dynamic nodes get an empty rect.
  if (index >= nodes.size() || nodes[index].kind != NodeKind::Item) {
    return {};
  }
  // item_at is non-const, hence the cast; the position and size are read from the item's geometry
  // properties.
  const ItemGeometry& g = item_geometry(const_cast<Component*>(this)->item_at(index));
  return ItemRect{g.x.get(), g.y.get(), g.width.get(), g.height.get()};
}

ItemRole Component::item_role(std::uint32_t) const { return ItemRole::None; }

std::optional<std::string> Component::item_a11y_text(std::uint32_t, A11yTextKind) const {
  return std::nullopt;
}

void Component::perform_item_action(std::uint32_t, const ItemAction&) {}

ActionSet Component::item_actions(std::uint32_t) const { return {}; }

std::optional<std::string> Component::item_debug_info(std::uint32_t) const { return std::nullopt; }

std::optional<std::string> Component::item_accessible_id(std::uint32_t) const {
  return std::nullopt;
}

std::optional<std::string> Component::item_accessible_description(std::uint32_t) const {
  return std::nullopt;
}

std::optional<std::string> Component::item_dialog_name(std::uint32_t) const { return std::nullopt; }

// Creates the window on demand with the tree's factory when `create` is set; otherwise an absent
// window is returned as an empty pointer.
std::shared_ptr<WindowAdapter> Component::owning_window(bool create) const {
  TreeContext& tree = context();
  if (!tree.window && create) {
    if (!tree.create_window) {
      fatal("no window can be created for this component tree");
    }
    tree.window = tree.create_window();
  }
  return tree.window;
}

}  // namespace qm::ui
