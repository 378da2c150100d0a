#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/ui/sidebar/sidebar_content.h"
#include "ui/model/component.h"
#include "ui/model/items.h"

// The channel column over a dimmed workspace, for a window too narrow to show it beside the
// rail. A click beside it closes it; picking a channel closes it too.
namespace qm::client {

class MainWindow;

// Binds a column's inputs to the main window's properties and its callbacks to the window's
// actions, all but `open_join_link`, which its host answers; `window` answers the window
// while it lives.
void connect_sidebar(SidebarContent& sidebar, std::function<std::shared_ptr<MainWindow>()> window);

class Sidebar final : public ui::ComponentOf<Sidebar> {
 public:
  static constexpr float kRailWidth = 72;

  using ComponentOf::ComponentOf;

  ui::RectangleItem backdrop;
  ui::TouchAreaItem backdrop_touch;
  SidebarContent content;

  static ui::NodeDecl declare_tree() {
    return ui::item<&Sidebar::backdrop>(ui::item<&Sidebar::backdrop_touch>(),
                                        SidebarContent::declare_tree<&Sidebar::content>());
  }
  static constexpr auto dynamic_parts() {
    return SidebarContent::dynamic_parts<&Sidebar::content>();
  }
  static ui::A11yList accessible_parts() { return ui::accessible(ui::a11y<&Sidebar::content>()); }

  // By the workspace before `init`: the window the overlay covers.
  void attach(std::function<std::shared_ptr<MainWindow>()> window) { window_ = std::move(window); }

  void init() override;

 private:
  std::function<std::shared_ptr<MainWindow>()> window_;
};

}  // namespace qm::client
