#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/model/component.h"
#include "ui/model/items.h"

namespace qm::ui {

class Clipboard;
class TextMeasurer;

// Routes pointer, wheel and key input into a component tree: hit testing against the
// items' geometry, the touch areas' press, hover, click and drag, the flickables' wheel,
// keyboard focus and key delivery. Pure model code: the window feeds it translated
// events; tests feed it directly. Positions are window coordinates in logical pixels.
// UI thread only.
class InputDispatcher {
 public:
  InputDispatcher(const TextMeasurer* measurer, Clipboard* clipboard)
      : measurer_(measurer), clipboard_(clipboard) {}

  // Held weakly; input for a gone tree is dropped.
  void set_root(const ComponentRc& root) { root_ = root; }

  void pointer_moved(float x, float y);
  void pointer_pressed(float x, float y, PointerButton button, KeyboardModifiers modifiers = {});
  void pointer_released(float x, float y, PointerButton button, KeyboardModifiers modifiers = {});
  // The pointer left the window: nothing is hovered.
  void pointer_left();
  // The topmost touch area that takes it, else the topmost flickable that can scroll; a
  // modal touch area takes it whatever lies below.
  EventResult wheel(float x, float y, float delta_x, float delta_y);

  // The pointer's shape: the I-beam over a text input, the cursor of the touch area under
  // the pointer (or holding a press), whichever is on top, else the default.
  [[nodiscard]] MouseCursor mouse_cursor() const { return cursor_; }
  // Told when it changes, so the window can show it.
  void on_mouse_cursor_changed(std::function<void(MouseCursor)> handler) {
    cursor_changed_ = std::move(handler);
  }

  // To the focused item; a key it does not take goes to the focus scopes around it, the
  // innermost first. A Tab nobody takes moves the focus (Shift+Tab backwards).
  EventResult key_pressed(const KeyEvent& event);
  EventResult key_released(const KeyEvent& event);

  // `index` must be an enabled focus scope or text input item of `component` that a
  // visibility clip of no area does not hide (`item_shown`); anything else is refused.
  // Each flickable around it scrolls by the least amount that shows it.
  void set_focus(const ComponentRc& component, std::uint32_t index);
  void clear_focus();
  [[nodiscard]] std::optional<ItemHandle> focus() const;
  // To the next (or previous) enabled, shown focus scope or text input in tree order,
  // around the end; within the topmost popup while one is open.
  void move_focus(bool forward);
  // Clears the focus when what holds it is no longer shown; the window runs it after each
  // refresh of the tree.
  void drop_hidden_focus();
  // Told after the focus moved or was cleared.
  void on_focus_changed(std::function<void()> handler) { focus_changed_ = std::move(handler); }

  // A component being torn down: its items lose hover, press, selection and focus at once,
  // with no notification to the items themselves.
  void forget(const Component& component);
  // Whether any handle (hover, press, selection, focus) is on an item of `component`.
  [[nodiscard]] bool refers_to(const ComponentWeak& component) const;
  // An input method's step on the focused text input: `commit` is typed, `preedit` is what
  // it composes now (empty when it is done).
  EventResult input_method(std::string_view commit, std::string_view preedit);
  // The focused text input, when the focus is on one.
  [[nodiscard]] TextInputItem* focused_text_input() const;
  // Its caret in window coordinates, one line high: where an input method puts its list.
  [[nodiscard]] std::optional<ItemRect> caret_rect() const;

  // Popups lie over the tree, the last shown on top, and take the pointer first. A press
  // outside the topmost popup closes it (when its root asks for that) and goes no further.
  // `x`, `y`: the popup's top-left corner in window coordinates. Answers the popup's id,
  // never 0.
  std::uint64_t show_popup(const ComponentRc& popup, float x, float y);
  // Nothing when that popup is no longer open.
  void close_popup(std::uint64_t id);
  [[nodiscard]] std::vector<ComponentRc> popups() const;
  struct Popup {
    std::uint64_t id;
    ComponentRc root;
  };
  // The open popups, the last shown on top.
  [[nodiscard]] const std::vector<Popup>& open_popups() const { return popups_; }
  // Told when a popup opens or closes, so the window can show it.
  void on_popups_changed(std::function<void()> handler) { popups_changed_ = std::move(handler); }

 private:
  struct Hit {
    ComponentRc component;
    std::uint32_t index;
    ItemPtr item;
    float x;  // the item's top-left corner in window coordinates
    float y;
  };
  // Every item under the point, in paint order (topmost last); clipping items hide what
  // lies outside them.
  [[nodiscard]] std::vector<Hit> hits_at(float x, float y) const;
  // The touch areas under the pointer, topmost first.
  void set_hover(const std::vector<Hit>& hits);
  void set_mouse_cursor(MouseCursor cursor);
  void deliver_focus(ItemPtr item, bool focused);
  // Tells a text input's host where its caret went, so a long text can scroll with it.
  void report_caret(TextInputItem& input);
  EventResult deliver_key(const KeyEvent& event, bool pressed);

  // The root that takes input at a point: the topmost popup under it, else the tree.
  [[nodiscard]] ComponentRc input_root_at(float x, float y) const;

  const TextMeasurer* measurer_;
  Clipboard* clipboard_;
  ComponentWeak root_;
  // The touch areas under the pointer, and the one holding a press (it gets every move and
  // the release, wherever the pointer goes).
  std::vector<ItemHandle> hovered_;
  std::optional<ItemHandle> grabbed_;
  float grab_origin_x_ = 0;
  float grab_origin_y_ = 0;
  // A text input being drag-selected.
  std::optional<ItemHandle> selecting_;
  std::optional<ItemHandle> focus_;
  std::vector<Popup> popups_;
  std::uint64_t next_popup_id_ = 1;
  std::function<void()> popups_changed_;
  std::function<void()> focus_changed_;
  MouseCursor cursor_ = MouseCursor::Default;
  std::function<void(MouseCursor)> cursor_changed_;
};

// Asks the window that shows `component` to give the keyboard focus to its item `index`.
void request_focus(Component& component, std::uint32_t index);

}  // namespace qm::ui
