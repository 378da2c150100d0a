#pragma once

#include <memory>

#include "ui/model/component.h"

namespace qm::client {

class MainWindow;

// The main window at the root of `component`'s tree while it lives; empty for a tree with
// another root. Reads only links, so a binding that calls it depends on nothing.
[[nodiscard]] std::shared_ptr<MainWindow> root_window(const ui::Component& component);

}  // namespace qm::client
