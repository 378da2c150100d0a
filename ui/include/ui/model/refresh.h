#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "ui/model/types.h"

namespace qm::ui {

class EventStepQueue;

// A pass creates and drops instances and then runs the work queued for after the event
// step; each can cause more of the other. More passes than this mean a chain that does
// not settle.
inline constexpr int kMaxRefreshPasses = 10;

inline constexpr std::string_view kRefreshWarning =
    "dynamic nodes still changing after 10 passes: a callback or instantiation chain is too "
    "long";

struct RefreshOutcome {
  int passes = 0;
  bool settled = false;
};

// Brings the window's root component and its open popups up to date before the window
// uses their items: one pass updates every root's dynamic nodes, then runs `queue`'s
// pending work; passes repeat while anything changed, at most kMaxRefreshPasses times,
// after which `warn` gets kRefreshWarning.
RefreshOutcome refresh_dynamic_nodes(std::span<const ComponentRc> roots, EventStepQueue& queue,
                                     const std::function<void(std::string_view)>& warn);

}  // namespace qm::ui
