/*
 * Returns the text measurer from a component's context, calling ui::fatal instead of returning
 * when the context holds none.
 */
#include "client/ui/widgets/measurer_of.h"

#include "ui/fatal.h"

namespace qm::client {

const ui::TextMeasurer& measurer_of(const ui::Component& component) {
  const ui::TextMeasurer* measurer = component.context().measurer;
  if (measurer == nullptr) {
    ui::fatal("texts laid out in a tree without a text measurer");
  }
  return *measurer;
}

}  // namespace qm::client
