/*
 * Repeats passes that update every root's dynamic nodes and then run the queued event steps, until
 * a pass changes nothing or kMaxRefreshPasses is reached. At the cap, settled stays false and warn
 * is called if it was given.
 */
#include "ui/model/refresh.h"

#include "ui/model/component.h"
#include "ui/property/event_step.h"

namespace qm::ui {

RefreshOutcome refresh_dynamic_nodes(std::span<const ComponentRc> roots, EventStepQueue& queue,
                                     const std::function<void(std::string_view)>& warn) {
  RefreshOutcome outcome;
  while (outcome.passes < kMaxRefreshPasses) {
    ++outcome.passes;
    bool changed = false;
    for (const ComponentRc& root : roots) {
      // The call comes before `||` so every root is updated even after an earlier one reported a
      // change.
      changed = root->update_dynamic_nodes() || changed;
    }
    changed = queue.run_pending() || changed;
    if (!changed) {
      outcome.settled = true;
      return outcome;
    }
  }
  if (warn) {
    warn(kRefreshWarning);
  }
  return outcome;
}

}  // namespace qm::ui
