#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "client/ui/state/window_states.h"
#include "ui/errc.h"
#include "ui/fatal.h"
#include "ui/model/component.h"

// A modal dialog that the workspace hosts in one of its slots: a component built afresh each
// time its slot's condition turns true and dropped when it turns false. Any component type
// can fill a slot (`ui::Conditional<SettingsPage> settings_page{dialog_set_up()};`); what it
// declares decides what the slot does with it:
//   void attach(const WindowStates& states);
//       Optional: takes the window state it reads and writes, first of all. The window owns
//       that state and drops the workspace, and with it every dialog, before it.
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

// What a slot's conditional runs on a new instance before storing it: the hand-over of the
// window state, the dialog's own set-up, then the host's placement of its root item.
class DialogSetUp {
 public:
  DialogSetUp(std::function<const WindowStates&()> states,
              std::function<void(ui::Component&)> place)
      : states_(std::move(states)), place_(std::move(place)) {}

  template <class Dialog>
  void operator()(Dialog& dialog) const {
    if constexpr (requires { dialog.attach(states_()); }) {
      dialog.attach(states_());
    }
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
  std::function<const WindowStates&()> states_;
  std::function<void(ui::Component&)> place_;
};

}  // namespace qm::client
