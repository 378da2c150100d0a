#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/model/items.h"
#include "ui/model/types.h"

namespace qm::ui {

class Component;
using ItemVisitor = FunctionRef<VisitResult(Component&, std::uint32_t, ItemPtr)>;

// A conditional or repeater of a component: the instances behind one dynamic node.
class DynamicPart {
 public:
  // Reading the range makes the evaluating binding depend on the instance set.
  [[nodiscard]] virtual InstanceRange instance_range() const = 0;
  [[nodiscard]] virtual ComponentWeak instance_at(std::size_t instance) const = 0;
  // The continue value, or the number of the instance in which the visitor stopped.
  virtual VisitResult visit(TraversalOrder order, ItemVisitor visitor) = 0;
  // `host` owns this part at its dynamic node `node_index`; true when an instance was
  // created or removed here or anywhere below.
  virtual bool update(Component& host, std::uint32_t node_index) = 0;
  // The host's teardown: every instance goes now, in order, each torn down completely
  // before the next when this part held its last strong handle.
  virtual void release_instances() = 0;

 protected:
  ~DynamicPart() = default;
};

}  // namespace qm::ui
