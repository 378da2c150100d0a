#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/ui/sidebar/sidebar_content.h"
#include "client/ui/state/window_states.h"
#include "ui/model/component.h"
#include "ui/model/items.h"

// The channel column over a dimmed workspace, for a window too narrow to show it beside the
// rail. A click beside it closes it; picking a channel closes it too.
namespace qm::client {

// Binds a column's inputs to the window state and its callbacks to the state's actions, all
// but `open_join_link`, which its host answers.
void connect_sidebar(SidebarContent& sidebar, const WindowStates& states);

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

  // By the workspace before `init`: the window state the overlay shows and what its join
  // entry opens.
  void attach(const WindowStates& states, std::function<void()> open_join_link) {
    states_ = &states;
    open_join_link_ = std::move(open_join_link);
  }

  void init() override;

 private:
  const WindowStates* states_ = nullptr;
  std::function<void()> open_join_link_;
};

}  // namespace qm::client
