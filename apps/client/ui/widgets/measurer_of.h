#pragma once

#include "ui/layout/text_limits.h"
#include "ui/model/component.h"

namespace qm::client {

// The text measurer of the tree `component` lives in; a tree without one cannot lay out its
// texts, so that is a set-up fault.
[[nodiscard]] const ui::TextMeasurer& measurer_of(const ui::Component& component);

}  // namespace qm::client
