#pragma once

#include <memory>
#include <type_traits>

#include "client/ui/window/main_window.h"
#include "ui/model/component.h"

namespace qm::client {

// The main window of a dialog the workspace holds, while the workspace and the window live.
[[nodiscard]] inline std::shared_ptr<MainWindow> dialog_window(const ui::Component& dialog) {
  const auto workspace = dialog.parent<WorkspaceScreen>();
  return workspace ? workspace->parent<MainWindow>() : nullptr;
}

// `read(window)` while the window lives; once it is gone, the result type's default.
template <class F>
[[nodiscard]] auto from_dialog_window(const ui::Component& dialog, F&& read)
    -> std::invoke_result_t<F, MainWindow&> {
  if (const auto window = dialog_window(dialog)) {
    return std::forward<F>(read)(*window);
  }
  return {};
}

}  // namespace qm::client
