#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "ui/errc.h"
#include "ui/fatal.h"
#include "ui/model/component.h"

// A modal dialog that the workspace hosts in one of its slots: a component built afresh each
// time its slot's condition turns true and dropped when it turns false. Any component type
// can fill a slot (`ui::Conditional<SettingsPage> settings_page{dialog_set_up()};`); what it
// declares decides what the slot does with it:
//   [[nodiscard]] ui::Result<void> set_up();
//       Optional: its set-up steps, run in order before the slot stores it, answering the
//       first step's failure. A failure means the toolkit cannot give what the dialog needs
//       and ends the program, so no partly set-up dialog is ever stored or shown.
//   void init() override;
//       Its post-attach steps (focus, change trackers), run once it sits in its slot, before
//       its own conditionals are built in the same refresh.
// Its root item (node 0) is placed in the frame's content slot by the host.
// UI thread only.
namespace qm::client {

class MainWindow;
class WorkspaceScreen;

// What a slot's conditional runs on a new instance before storing it: the dialog's own
// set-up, then the host's placement of its root item.
class DialogSetUp {
 public:
  explicit DialogSetUp(std::function<void(ui::Component&)> place) : place_(std::move(place)) {}

  template <class Dialog>
  void operator()(Dialog& dialog) const {
    if constexpr (requires { dialog.set_up(); }) {
      static_assert(std::is_same_v<decltype(dialog.set_up()), ui::Result<void>>,
                    "a hosted dialog's set_up answers ui::Result<void>");
      if (const ui::Result<void> done = dialog.set_up(); !done) {
        ui::fatal("a dialog could not be set up: " + done.error().message());
      }
    }
    place_(dialog);
  }

 private:
  std::function<void(ui::Component&)> place_;
};

// `read(window)` through the dialog's parent link and the workspace's own link to the main
// window; the result type's default once either is gone. A hosted dialog never owns either.
template <class Read, class Workspace = WorkspaceScreen, class Window = MainWindow>
[[nodiscard]] auto from_main_window(const ui::Component& dialog, Read&& read)
    -> std::invoke_result_t<Read, Window&> {
  if (const std::shared_ptr<Workspace> workspace = dialog.parent<Workspace>()) {
    if (const std::shared_ptr<Window> window = workspace->template parent<Window>()) {
      return std::forward<Read>(read)(*window);
    }
  }
  return {};
}

}  // namespace qm::client
