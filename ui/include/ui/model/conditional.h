#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "ui/model/borrow.h"
#include "ui/model/component.h"
#include "ui/property/node.h"
#include "ui/property/property.h"

namespace qm::ui {

// A part shown while `condition` holds: one instance of `Child`, numbered 0, created by the
// host's `update_dynamic_nodes` when the condition becomes true and dropped when it
// becomes false. `Child` is constructed from its `ComponentLinks` (and `setup`, when set,
// runs right after, before the child's own `init`).
template <class Child>
class Conditional final : public DynamicPart {
 public:
  Property<bool> condition;

  Conditional() = default;
  explicit Conditional(std::function<void(Child&)> setup) : setup_(std::move(setup)) {}
  Conditional(const Conditional&) = delete;
  Conditional& operator=(const Conditional&) = delete;

  // The live instance, for the host's own bindings and layouts; tracked.
  [[nodiscard]] std::shared_ptr<Child> instance() const {
    marker_.track();
    BorrowFlag::Shared borrow(borrow_);
    return instance_;
  }

  InstanceRange instance_range() const override {
    marker_.track();
    BorrowFlag::Shared borrow(borrow_);
    return InstanceRange{0, instance_ ? 1U : 0U};
  }

  ComponentWeak instance_at(std::size_t instance) const override {
    BorrowFlag::Shared borrow(borrow_);
    if (instance != 0 || !instance_) {
      return {};
    }
    return instance_;
  }

  VisitResult visit(TraversalOrder order, ItemVisitor visitor) override {
    marker_.track();
    std::shared_ptr<Child> strong;
    {
      BorrowFlag::Shared borrow(borrow_);
      strong = instance_;
    }
    if (!strong) {
      return VisitResult::continue_walk();
    }
    const VisitResult result = strong->walk_children(-1, order, visitor);
    return result.is_continue() ? result : VisitResult::stop(0);
  }

  bool update(Component& host, std::uint32_t node_index) override {
    if (condition.get()) {
      bool created = false;
      if (!instance_) {
        std::shared_ptr<Child> fresh = make_child<Child>(host, node_index);
        if (setup_) {
          setup_(*fresh);
        }
        {
          BorrowFlag::Exclusive borrow(borrow_);
          instance_ = fresh;
        }
        marker_.mark();
        {
          UntrackedScope untracked;
          fresh->init();
        }
        created = true;
      }
      std::shared_ptr<Child> strong = instance();
      return strong->update_dynamic_nodes() || created;
    }
    if (!instance_) {
      return false;
    }
    std::shared_ptr<Child> removed;
    {
      BorrowFlag::Exclusive borrow(borrow_);
      removed = std::move(instance_);
    }
    marker_.mark();
    removed.reset();  // torn down here, after the slot was emptied
    return true;
  }

  void release_instances() override {
    std::shared_ptr<Child> removed;
    {
      BorrowFlag::Exclusive borrow(borrow_);
      removed = std::move(instance_);
    }
    if (removed) {
      marker_.mark();
    }
  }

 private:
  std::function<void(Child&)> setup_;
  std::shared_ptr<Child> instance_;
  mutable ChangeMarker marker_;
  mutable BorrowFlag borrow_;
};

}  // namespace qm::ui
