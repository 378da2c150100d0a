/*
 * Finds the MainWindow at the root of a component's tree by walking parent links, answering empty
 * when a link has expired or the root is another type.
 */
#include "client/ui/window/root_window.h"

#include "client/ui/window/main_window.h"

namespace qm::client {

std::shared_ptr<MainWindow> root_window(const ui::Component& component) {
  // const_pointer_cast is needed because shared_from_this on a const component yields a pointer to
  // const.
  if (component.links().root) {
    return std::dynamic_pointer_cast<MainWindow>(
        std::const_pointer_cast<ui::Component>(component.shared_from_this()));
  }
  ui::ComponentRc up = component.links().parent.lock();
  while (up && !up->links().root) {
    up = up->links().parent.lock();
  }
  return std::dynamic_pointer_cast<MainWindow>(up);
}

}  // namespace qm::client
