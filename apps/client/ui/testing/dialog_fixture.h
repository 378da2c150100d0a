#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "client/src/network/worker_command.h"
#include "client/src/window/commands.h"
#include "client/src/window/window_updates.h"
#include "client/ui/testing/item_input.h"
#include "client/ui/testing/main_window_fixture.h"
#include "runtime/bounded_queue.h"
#include "runtime/ui_poster.h"
#include "ui/a11y/accessible_tree.h"
#include "ui/model/item_walk.h"

namespace qm::client::testing {

// Whether `component` is `ancestor` or lies below it.
inline bool within(const ui::Component& component, const ui::Component& ancestor) {
  for (const ui::Component* at = &component; at != nullptr;) {
    if (at == &ancestor) return true;
    const ui::ComponentRc up = at->links().parent.lock();
    at = up.get();
  }
  return false;
}

// Every accessible item of the window that belongs to `dialog`, as "role label".
inline std::vector<std::string> accessible_walk(ui::Component& root, const ui::Component& dialog) {
  std::vector<std::string> walk;
  for (const ui::AccessibleNode& node : ui::accessible_nodes(root)) {
    const ui::ComponentRc component = node.component.lock();
    if (!component || !within(*component, dialog)) continue;
    walk.push_back(std::to_string(static_cast<int>(node.role)) + " " +
                   component->item_a11y_text(node.index, ui::A11yTextKind::Label).value_or("-"));
  }
  return walk;
}

// The offscreen main window with the core's real command handlers on a command queue the
// test reads, and the fixture's clipboard. Motion is off.
class DialogFixture : public MainWindowFixture {
 protected:
  explicit DialogFixture(int width = 1280, int height = 800) : MainWindowFixture(width, height) {
    install_command_handlers(*window_, commands_);
  }

  // Runs the closures the handlers posted, then draws.
  void settle() {
    QCoreApplication::processEvents();
    render();
  }

  std::vector<network::WorkerCommand> queued() {
    std::vector<network::WorkerCommand> commands;
    while (auto command = queue_.receiver.try_receive()) commands.push_back(std::move(*command));
    return commands;
  }

  // The centre of item `index` of `component` in window coordinates.
  [[nodiscard]] static std::pair<float, float> centre(ui::Component& component,
                                                      std::uint32_t index) {
    return item_centre(component, index);
  }

  void click(ui::Component& component, std::uint32_t index) {
    click_item(input(), component, index);
    render();
  }

  void key(std::string_view text, ui::KeyboardModifiers modifiers = {}) {
    press_key(input(), text, modifiers);
    render();
  }

  // The focused item, as its component and node.
  [[nodiscard]] std::pair<ui::Component*, std::uint32_t> focused() const {
    const auto focus = platform_->input().focus();
    if (!focus) return {nullptr, 0};
    return {focus->component.lock().get(), focus->index};
  }

  runtime::UiDispatcher dispatcher_;
  runtime::BoundedQueue<network::WorkerCommand> queue_ =
      runtime::make_bounded_queue<network::WorkerCommand>(network::kCommandQueueCapacity);
  CommandContext commands_{queue_.sender, WindowUpdates(dispatcher_.poster(), window_->as_weak()),
                           std::make_shared<SharedProfile>(),
                           std::make_shared<std::atomic<bool>>(false), &clipboard_};
};

}  // namespace qm::client::testing
