/*
 * Routes a window's pointer, wheel, key and input-method events to the items under them, and keeps
 * state between events: hovered touch areas, the area grabbed by a press, the text input being
 * drag-selected, the focused item, and a stack of open popups. Items are held as weak handles and
 * resolved on each use, so a destroyed component drops out; forget clears them during teardown.
 * Pointer targets come from hits_at, which walks the topmost input root, and callers scan its hits
 * from the back. Focus changes go through set_focus and clear_focus, which notify the items and
 * the focus_changed_ listener.
 */
#include "ui/input/input_dispatcher.h"

#include <algorithm>
#include <utility>

#include "ui/input/text_editing.h"
#include "ui/layout/text_limits.h"
#include "ui/model/item_walk.h"

namespace qm::ui {
namespace {

// A live handle: the locked component keeps the item alive while it is used.
struct Resolved {
  ComponentRc component;
  std::uint32_t index = 0;
  ItemPtr item;
};

// Empty when there is no handle or its component has expired.
std::optional<Resolved> resolve(const std::optional<ItemHandle>& handle) {
  if (!handle) {
    return std::nullopt;
  }
  ComponentRc component = handle->component.lock();
  if (!component) {
    return std::nullopt;
  }
  ItemPtr item = component->item_at(handle->index);
  return Resolved{std::move(component), handle->index, item};
}

bool same(const std::optional<ItemHandle>& handle, const Component* component,
          std::uint32_t index) {
  return handle && handle->index == index && handle->component.lock().get() == component;
}

// By the shared block, so it also holds while the component is being torn down.
template <class T>
bool owned_by(const std::optional<ItemHandle>& handle, const std::weak_ptr<T>& component) {
  // Holds even after the handle has expired, where lock() would give null.
  return handle && !handle->component.owner_before(component) &&
         !component.owner_before(handle->component);
}

template <class T>
bool any_owned_by(const std::vector<ItemHandle>& handles, const std::weak_ptr<T>& component) {
  return std::any_of(handles.begin(), handles.end(), [&](const ItemHandle& handle) {
    return owned_by(std::optional<ItemHandle>{handle}, component);
  });
}

// A disabled touch area counts as none, so it takes no hover, press or wheel.
TouchAreaItem* as_touch_area(ItemPtr item) {
  auto* const* area = std::get_if<TouchAreaItem*>(&item);
  return area != nullptr && (*area)->enabled.get_untracked() ? *area : nullptr;
}

// The root of the tree `component` belongs to (a window's tree or a popup).
ComponentRc tree_root(Component& component) {
  ComponentRc at = component.shared_from_this();
  // Climbs parent links until one is missing or expired.
  while (ComponentRc up = at->links().parent.lock()) {
    at = std::move(up);
  }
  return at;
}

// A disabled input counts as none, so it gets no focus, caret or selection.
TextInputItem* as_text_input(ItemPtr item) {
  auto* const* input = std::get_if<TextInputItem*>(&item);
  return input != nullptr && (*input)->enabled.get_untracked() ? *input : nullptr;
}

// Where an item's span [start, start + length) inside a view of `view` length shows with the
// least move of the content at `offset` (0 or negative, down to the content's range).
float revealing_offset(float start, float length, float view, float offset, float content) {
  float shift = 0;
  if (start < 0) {
    shift = -start;
  } else if (start + length > view) {
    // An item longer than the view shows its start.
    shift = -std::min(start + length - view, start);
  }
  return std::clamp(offset + shift, -std::max(content - view, 0.0F), 0.0F);
}

// Scrolls each flickable around the item, innermost first, by the least amount that shows it.
void scroll_into_view(const ComponentRc& component, std::uint32_t index) {
  UntrackedScope untracked;
  const auto chain = item_ancestry(component, index);
  const ItemGeometry& target = item_geometry(component->item_at(index));
  // at counts down from the chain's size, so chain[at - 1] is first the item's parent and last the
  // root: innermost flickable first.
  for (std::size_t at = chain.size(); at-- > 1;) {
    const ItemPtr item = chain[at - 1].first->item_at(chain[at - 1].second);
    auto* const* flickable = std::get_if<FlickableItem*>(&item);
    if (flickable == nullptr) {
      continue;
    }
    FlickableItem& f = **flickable;
    // The item's place in the flickable's box: its children place themselves by the offsets.
    float x = 0;
    float y = 0;
    // Sums the offsets from the flickable's child down to the item, giving the item's place in the
    // flickable's box, current scroll included.
    for (std::size_t below = at; below < chain.size(); ++below) {
      const ItemGeometry& g = item_geometry(chain[below].first->item_at(chain[below].second));
      x += g.x.get();
      y += g.y.get();
    }
    const float to_x = revealing_offset(x, target.width.get(), f.width.get(), f.viewport_x.get(),
                                        f.viewport_width.get());
    const float to_y = revealing_offset(y, target.height.get(), f.height.get(), f.viewport_y.get(),
                                        f.viewport_height.get());
    // Only changed offsets are written, so an item already in view causes no property change.
    if (to_x != f.viewport_x.get()) {
      f.viewport_x.set(to_x);
    }
    if (to_y != f.viewport_y.get()) {
      f.viewport_y.set(to_y);
    }
  }
}

}  // namespace

// Popups are tested newest first, so the topmost one containing the point takes the input.
// Otherwise the window's root is returned, which may be null once it has expired.
ComponentRc InputDispatcher::input_root_at(float x, float y) const {
  for (auto popup = popups_.rbegin(); popup != popups_.rend(); ++popup) {
    const ItemGeometry& g = item_geometry(popup->root->item_at(0));
    const float left = g.x.get_untracked();
    const float top = g.y.get_untracked();
    if (x >= left && y >= top && x < left + g.width.get_untracked() &&
        y < top + g.height.get_untracked()) {
      return popup->root;
    }
  }
  return root_.lock();
}

// Places the popup's root item at (x, y). The returned id, counted up per dispatcher, is what
// close_popup takes.
std::uint64_t InputDispatcher::show_popup(const ComponentRc& popup, float x, float y) {
  ItemGeometry& g = item_geometry(popup->item_at(0));
  g.x.set(x);
  g.y.set(y);
  popups_.push_back(Popup{next_popup_id_, popup});
  if (popups_changed_) {
    popups_changed_();
  }
  return next_popup_id_++;
}

void InputDispatcher::close_popup(std::uint64_t id) {
  const auto it =
      std::find_if(popups_.begin(), popups_.end(), [id](const Popup& p) { return p.id == id; });
  // An unknown or already closed id does nothing.
  if (it == popups_.end()) {
    return;
  }
  // Dropped after it left the list: its teardown may open or close popups itself.
  const ComponentRc closing = std::move(it->root);
  popups_.erase(it);
  // A focus left inside would keep the popup's owner active with nothing to show for it.
  if (const auto focused = resolve(focus_); focused && tree_root(*focused->component) == closing) {
    clear_focus();
  }
  if (popups_changed_) {
    popups_changed_();
  }
  // The closed callback runs last, after the list, the focus and the listeners are settled.
  const ItemPtr top = closing->item_at(0);
  if (auto* const* popup = std::get_if<PopupWindowItem*>(&top)) {
    (*popup)->closed.call();
  }
}

std::vector<ComponentRc> InputDispatcher::popups() const {
  std::vector<ComponentRc> roots;
  roots.reserve(popups_.size());
  for (const Popup& p : popups_) {
    roots.push_back(p.root);
  }
  return roots;
}

// Collects the touch areas, flickables, text inputs and focus scopes that contain the point, in
// walk order. Callers scan the result from the back, treating later entries as lying on top.
std::vector<InputDispatcher::Hit> InputDispatcher::hits_at(float x, float y) const {
  std::vector<Hit> hits;
  const ComponentRc root = input_root_at(x, y);
  if (!root) {
    return hits;
  }
  UntrackedScope untracked;
  // How many open items clip away the point: their subtrees cannot be hit.
  int clipped_depth = 0;
  // Holds one entry per open item and is popped on leave, so clipped_depth counts only the open
  // ancestors that clip the point away.
  std::vector<bool> clipping;
  walk_items(
      *root,
      [&](const PlacedItem& placed) {
        const ItemGeometry& g = item_geometry(placed.item);
        const bool inside = x >= placed.x && y >= placed.y && x < placed.x + g.width.get() &&
                            y < placed.y + g.height.get();
        const bool clips = clips_children(placed.item);
        if (clipped_depth == 0 && inside) {
          switch (item_kind(placed.item)) {
            case ItemKind::TouchArea:
            case ItemKind::Flickable:
            case ItemKind::TextInput:
            case ItemKind::FocusScope:
              hits.push_back(Hit{placed.component.shared_from_this(), placed.index, placed.item,
                                 placed.x, placed.y});
              break;
            default:
              break;
          }
        }
        const bool hides = clips && !inside;
        clipping.push_back(hides);
        clipped_depth += hides ? 1 : 0;
        // Once any open item clips the point away, returning false keeps the walk out of its
        // subtree.
        return clipped_depth == 0;
      },
      [&](const PlacedItem&) {
        clipped_depth -= clipping.back() ? 1 : 0;
        clipping.pop_back();
      });
  return hits;
}

// Clears has_hover only on items that dropped out of the hit list, so items that stay see no
// false-then-true change. Every hit must hold a touch area, because std::get throws otherwise.
void InputDispatcher::set_hover(const std::vector<Hit>& hits) {
  for (const ItemHandle& old : hovered_) {
    const bool stays = std::any_of(hits.begin(), hits.end(), [&old](const Hit& hit) {
      return same(old, hit.component.get(), hit.index);
    });
    if (const auto gone = resolve(old); gone && !stays) {
      if (auto* const* area = std::get_if<TouchAreaItem*>(&gone->item)) {
        (*area)->has_hover.set(false);
      }
    }
  }
  hovered_.clear();
  for (const Hit& hit : hits) {
    std::get<TouchAreaItem*>(hit.item)->has_hover.set(true);
    hovered_.push_back(ItemHandle{hit.component, hit.index});
  }
}

void InputDispatcher::set_mouse_cursor(MouseCursor cursor) {
  if (cursor != cursor_) {
    cursor_ = cursor;
    if (cursor_changed_) {
      cursor_changed_(cursor);
    }
  }
}

// A grab takes all motion: the grabbed area gets coordinates relative to its place at the press,
// even outside it, and moved fires only while it is pressed. A drag selection is handled next;
// otherwise hover and cursor are recomputed.
void InputDispatcher::pointer_moved(float x, float y) {
  if (const auto grabbed = resolve(grabbed_)) {
    auto* area = std::get<TouchAreaItem*>(grabbed->item);
    area->mouse_x.set(x - grab_origin_x_);
    area->mouse_y.set(y - grab_origin_y_);
    if (area->pressed.get_untracked()) {
      area->moved.call();
    }
    return;
  }
  if (const auto selecting = resolve(selecting_); selecting && measurer_ != nullptr) {
    auto* input = std::get<TextInputItem*>(selecting->item);
    const auto origin = item_window_position(selecting->component, selecting->index);
    if (origin) {
      input->cursor_position.set(
          static_cast<int>(offset_at_x(*input, *measurer_, x - origin->first)));
      report_caret(*input);
    }
    return;
  }
  std::vector<Hit> hits = hits_at(x, y);
  std::vector<Hit> hovered;
  std::optional<MouseCursor> cursor;
  // Top down: the first text input or touch area chooses the cursor, and a modal area stops hover
  // from reaching the items below it.
  for (auto hit = hits.rbegin(); hit != hits.rend(); ++hit) {
    if (as_text_input(hit->item) != nullptr && !cursor) {
      cursor = MouseCursor::Text;
    }
    auto* area = as_touch_area(hit->item);
    if (area == nullptr) {
      continue;
    }
    if (!cursor) {
      cursor = area->mouse_cursor.get_untracked();
    }
    area->mouse_x.set(x - hit->x);
    area->mouse_y.set(y - hit->y);
    hovered.push_back(std::move(*hit));
    if (area->modal.get_untracked()) {
      break;
    }
  }
  set_hover(hovered);
  set_mouse_cursor(cursor.value_or(MouseCursor::Default));
}

void InputDispatcher::pointer_pressed(float x, float y, PointerButton button,
                                      KeyboardModifiers modifiers) {
  // A press outside the newest popup closes that popup and is consumed, unless its root is a popup
  // window item with close_on_click off.
  if (!popups_.empty() && input_root_at(x, y) != popups_.back().root) {
    const ItemPtr top = popups_.back().root->item_at(0);
    auto* const* popup = std::get_if<PopupWindowItem*>(&top);
    if (popup == nullptr || (*popup)->close_on_click.get_untracked()) {
      close_popup(popups_.back().id);
      return;
    }
  }
  std::vector<Hit> hits = hits_at(x, y);
  // Takes the topmost enabled touch area or text input; a press on anything else does nothing.
  const auto top = std::find_if(hits.rbegin(), hits.rend(), [](const Hit& h) {
    return as_touch_area(h.item) != nullptr || as_text_input(h.item) != nullptr;
  });
  if (top == hits.rend()) {
    return;
  }
  if (auto* input = as_text_input(top->item)) {
    set_focus(top->component, top->index);
    if (button == PointerButton::Left && measurer_ != nullptr) {
      // Taking the focus may have scrolled the input into view.
      const auto origin = item_window_position(top->component, top->index);
      const float left = origin ? origin->first : top->x;
      const auto at = static_cast<int>(offset_at_x(*input, *measurer_, x - left));
      input->cursor_position.set(at);
      // With Shift held the old anchor stays, so the click extends the selection.
      if (!modifiers.shift) {
        input->anchor_position.set(at);
      }
      report_caret(*input);
      // Later motion extends this selection until the release.
      selecting_ = ItemHandle{top->component, top->index};
    }
    return;
  }
  // Keeps the hit's component alive through the callbacks below.
  const ComponentRc keep_alive = top->component;
  auto* area = std::get<TouchAreaItem*>(top->item);
  // The area receives all pointer motion until release, measured from its origin at the time of
  // the press.
  grabbed_ = ItemHandle{top->component, top->index};
  grab_origin_x_ = top->x;
  grab_origin_y_ = top->y;
  area->mouse_x.set(x - top->x);
  area->mouse_y.set(y - top->y);
  if (button == PointerButton::Left) {
    area->pressed_x.set(x - top->x);
    area->pressed_y.set(y - top->y);
    area->pressed.set(true);
  }
  area->pointer_event.call(
      PointerEvent{.button = button, .kind = PointerEventKind::Down, .modifiers = modifiers});
}

void InputDispatcher::pointer_released(float x, float y, PointerButton button,
                                       KeyboardModifiers modifiers) {
  // A release always ends a drag selection.
  selecting_.reset();
  const auto grabbed = resolve(grabbed_);
  // With nothing grabbed, or the grabbed component gone, the release only refreshes hover.
  if (!grabbed) {
    grabbed_.reset();
    pointer_moved(x, y);
    return;
  }
  auto* area = std::get<TouchAreaItem*>(grabbed->item);
  const ItemGeometry& g = *area;
  const float local_x = x - grab_origin_x_;
  const float local_y = y - grab_origin_y_;
  // Inside is judged against the grab origin, so an area that moved after the press is tested at
  // its old place.
  const bool inside = local_x >= 0 && local_y >= 0 && local_x < g.width.get_untracked() &&
                      local_y < g.height.get_untracked();
  const bool was_pressed = area->pressed.get_untracked();
  area->mouse_x.set(local_x);
  area->mouse_y.set(local_y);
  area->pointer_event.call(
      PointerEvent{.button = button, .kind = PointerEventKind::Up, .modifiers = modifiers});
  // A left release ends the grab, and it clicks only when the press began on this area, ends
  // inside it, and the area is still enabled. Another button ends the grab only when no left press
  // is held, so a right release during a left drag keeps the grab.
  if (button == PointerButton::Left) {
    area->pressed.set(false);
    grabbed_.reset();
    if (was_pressed && inside && area->enabled.get_untracked()) {
      area->clicked.call();
    }
  } else if (!was_pressed) {
    grabbed_.reset();
  }
  // Once the grab is gone, hover and cursor catch up with the pointer's current place.
  if (!grabbed_) {
    pointer_moved(x, y);
  }
}

// During a grab, hover stays put, so the grabbed area keeps its state until release.
void InputDispatcher::pointer_left() {
  if (!grabbed_) {
    set_hover({});
    set_mouse_cursor(MouseCursor::Default);
  }
}

// Top down: a touch area whose scroll handler accepts takes the wheel, and a modal area swallows
// it. An interactive flickable that can move along the wheel's axis scrolls within [-range, 0] and
// fires flicked; one already at its limit still accepts, so flickables further out do not scroll.
EventResult InputDispatcher::wheel(float x, float y, float delta_x, float delta_y) {
  std::vector<Hit> hits = hits_at(x, y);
  for (auto hit = hits.rbegin(); hit != hits.rend(); ++hit) {
    if (auto* area = as_touch_area(hit->item)) {
      if (area->scroll_event.has_handler() &&
          area->scroll_event.call(ScrollEvent{delta_x, delta_y}) == EventResult::Accept) {
        return EventResult::Accept;
      }
      if (area->modal.get_untracked()) {
        return EventResult::Accept;
      }
      continue;
    }
    auto* const* flickable = std::get_if<FlickableItem*>(&hit->item);
    if (flickable == nullptr || !(*flickable)->interactive.get_untracked()) {
      continue;
    }
    FlickableItem& f = **flickable;
    // Example: viewport_height 500 and height 200 give range_y 300, so viewport_y stays within
    // [-300, 0].
    const float range_x = f.viewport_width.get_untracked() - f.width.get_untracked();
    const float range_y = f.viewport_height.get_untracked() - f.height.get_untracked();
    bool scrolled = false;
    if (delta_y != 0 && range_y > 0) {
      f.viewport_y.set(std::clamp(f.viewport_y.get_untracked() + delta_y, -range_y, 0.0F));
      scrolled = true;
    }
    if (delta_x != 0 && range_x > 0) {
      f.viewport_x.set(std::clamp(f.viewport_x.get_untracked() + delta_x, -range_x, 0.0F));
      scrolled = true;
    }
    if (scrolled) {
      const ComponentRc keep_alive = hit->component;
      f.flicked.call();
      return EventResult::Accept;
    }
  }
  return EventResult::Reject;
}

// Without a measurer, no caret is reported.
void InputDispatcher::report_caret(TextInputItem& input) {
  if (measurer_ != nullptr) {
    qm::ui::report_caret(input, *measurer_);
  }
}

// Only focus scopes and text inputs hold focus state; a text input that loses focus also loses its
// preedit.
void InputDispatcher::deliver_focus(ItemPtr item, bool focused) {
  if (auto* const* scope = std::get_if<FocusScopeItem*>(&item)) {
    (*scope)->has_focus.set(focused);
    (*scope)->focus_changed.call(focused);
  } else if (auto* const* input = std::get_if<TextInputItem*>(&item)) {
    (*input)->has_focus.set(focused);
    if (!focused) {
      // A composition does not follow the focus elsewhere.
      (*input)->preedit_text.set({});
    }
  }
}

// Ignores the current focus, a disabled scope, anything that is neither an enabled text input nor
// a scope, and an item that is not shown. Otherwise the old focus is cleared first, so it hears
// false before the new item hears true; then the item scrolls into view and listeners are told.
void InputDispatcher::set_focus(const ComponentRc& component, std::uint32_t index) {
  if (same(focus_, component.get(), index)) {
    return;
  }
  const ItemPtr item = component->item_at(index);
  if (auto* const* scope = std::get_if<FocusScopeItem*>(&item)) {
    if (!(*scope)->enabled.get_untracked()) {
      return;
    }
  } else if (as_text_input(item) == nullptr) {
    return;
  }
  {
    UntrackedScope untracked;
    if (!item_shown(component, index)) {
      return;
    }
  }
  clear_focus();
  focus_ = ItemHandle{component, index};
  deliver_focus(item, true);
  scroll_into_view(component, index);
  if (focus_changed_) {
    focus_changed_();
  }
}

// focus_ is reset before the item hears false, so a handler that reads focus() sees none.
// Listeners hear only when a focus existed, even if its component is gone.
void InputDispatcher::clear_focus() {
  const auto old = resolve(focus_);
  const bool had_focus = focus_.has_value();
  focus_.reset();
  if (old) {
    deliver_focus(old->item, false);
  }
  if (had_focus && focus_changed_) {
    focus_changed_();
  }
}

// Clears a focus whose item is no longer shown.
void InputDispatcher::drop_hidden_focus() {
  const auto focused = resolve(focus_);
  if (!focused) {
    return;
  }
  bool shown = false;
  {
    UntrackedScope untracked;
    shown = item_shown(focused->component, focused->index);
  }
  if (!shown) {
    clear_focus();
  }
}

// Drops every handle into the component being torn down, matching by control block because its
// weak pointer may already have expired. The focus is reset without calling deliver_focus on the
// dying item, but listeners are still told.
void InputDispatcher::forget(const Component& component) {
  const std::weak_ptr<const Component> gone = component.weak_from_this();
  std::erase_if(hovered_, [&](const ItemHandle& handle) {
    return owned_by(std::optional<ItemHandle>{handle}, gone);
  });
  for (std::optional<ItemHandle>* handle : {&grabbed_, &selecting_}) {
    if (owned_by(*handle, gone)) {
      handle->reset();
    }
  }
  if (owned_by(focus_, gone)) {
    focus_.reset();
    if (focus_changed_) {
      focus_changed_();
    }
  }
}

// Whether any held handle points into the component, matched by control block.
bool InputDispatcher::refers_to(const ComponentWeak& component) const {
  return any_owned_by(hovered_, component) || owned_by(grabbed_, component) ||
         owned_by(selecting_, component) || owned_by(focus_, component);
}

// An expired focus reads as none, although focus_ keeps it until it is cleared or forgotten.
std::optional<ItemHandle> InputDispatcher::focus() const {
  if (!focus_ || focus_->component.expired()) {
    return std::nullopt;
  }
  return focus_;
}

EventResult InputDispatcher::key_pressed(const KeyEvent& event) {
  if (deliver_key(event, true) == EventResult::Accept) {
    return EventResult::Accept;
  }
  const KeyboardModifiers& m = event.modifiers;
  // Tab without Control, Alt or Meta moves the focus when nothing else took the key, going forward
  // unless Shift is held.
  if (event.text == key::kTab && !m.control && !m.alt && !m.meta) {
    move_focus(!m.shift);
    return EventResult::Accept;
  }
  return EventResult::Reject;
}

// Cycles in walk order through the enabled text inputs and enabled focus scopes of the newest
// popup, or of the window when no popup is open, skipping hidden subtrees. Without a current
// focus, forward starts at the first candidate and backward at the last.
void InputDispatcher::move_focus(bool forward) {
  const ComponentRc root = popups_.empty() ? root_.lock() : popups_.back().root;
  if (!root) {
    return;
  }
  std::vector<Resolved> focusable;
  std::optional<std::size_t> current;
  {
    UntrackedScope untracked;
    walk_items(
        *root,
        [&](const PlacedItem& placed) {
          if (hides_subtree(placed.item)) {
            return false;
          }
          bool takes_focus = as_text_input(placed.item) != nullptr;
          if (auto* const* scope = std::get_if<FocusScopeItem*>(&placed.item)) {
            // A scope counts by its enabled flag alone.
            takes_focus = (*scope)->enabled.get();
          }
          if (takes_focus) {
            if (same(focus_, &placed.component, placed.index)) {
              current = focusable.size();
            }
            focusable.push_back(
                Resolved{placed.component.shared_from_this(), placed.index, placed.item});
          }
          return true;
        },
        [](const PlacedItem&) {});
  }
  if (focusable.empty()) {
    return;
  }
  const std::size_t count = focusable.size();
  std::size_t next = forward ? 0 : count - 1;
  if (current) {
    // Example: with 3 candidates and the focus on the first, backward gives (0 + 3 - 1) % 3 = 2,
    // the last.
    next = forward ? (*current + 1) % count : (*current + count - 1) % count;
  }
  set_focus(focusable[next].component, focusable[next].index);
}

TextInputItem* InputDispatcher::focused_text_input() const {
  const auto focused = resolve(focus_);
  return focused ? as_text_input(focused->item) : nullptr;
}

// A rectangle one unit wide at the caret, in window coordinates, as tall as one line of the
// input's font. It is empty without a focused enabled input, a measurer or a window position.
std::optional<ItemRect> InputDispatcher::caret_rect() const {
  const auto focused = resolve(focus_);
  TextInputItem* input = focused ? as_text_input(focused->item) : nullptr;
  if (input == nullptr || measurer_ == nullptr) {
    return std::nullopt;
  }
  const auto origin = item_window_position(focused->component, focused->index);
  if (!origin) {
    return std::nullopt;
  }
  const auto [x, y] = caret_position(*input, *measurer_);
  const TextStyle style{.font_family = input->font_family.get_untracked(),
                        .font_size = input->font_size.get_untracked(),
                        .font_weight = input->font_weight.get_untracked()};
  return ItemRect{origin->first + x, origin->second + y, 1, measurer_->line_height(style)};
}

// The preedit is replaced on every call, even by an empty string; a non-empty commit is inserted
// as typed text. A read-only input rejects both.
EventResult InputDispatcher::input_method(std::string_view commit, std::string_view preedit) {
  TextInputItem* input = focused_text_input();
  if (input == nullptr || input->read_only.get_untracked()) {
    return EventResult::Reject;
  }
  input->preedit_text.set(std::string(preedit));
  if (!commit.empty()) {
    insert_text(*input, commit);
    report_caret(*input);
  }
  return EventResult::Accept;
}

EventResult InputDispatcher::key_released(const KeyEvent& event) {
  return deliver_key(event, false);
}

// A focused text input sees presses first, its own key_pressed handler before the built-in
// editing. After that, enabled focus scopes from the item outward get the event, and the first one
// that accepts ends it.
EventResult InputDispatcher::deliver_key(const KeyEvent& event, bool pressed) {
  const auto focused = resolve(focus_);
  if (!focused) {
    return EventResult::Reject;
  }
  if (auto* input = as_text_input(focused->item); input != nullptr && pressed) {
    const int cursor = input->cursor_position.get_untracked();
    const std::size_t length = input->text.get_untracked().size();
    if (input->key_pressed.call(event) == EventResult::Accept ||
        handle_text_input_key(*input, event, clipboard_, measurer_) == EventResult::Accept) {
      // The caret is reported only when the cursor or the text's byte length changed.
      if (input->cursor_position.get_untracked() != cursor ||
          input->text.get_untracked().size() != length) {
        report_caret(*input);
      }
      return EventResult::Accept;
    }
  }
  // The focused item first, then the scopes around it, innermost first.
  auto chain = item_ancestry(focused->component, focused->index);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const ItemPtr item = it->first->item_at(it->second);
    auto* const* focus_scope = std::get_if<FocusScopeItem*>(&item);
    if (focus_scope == nullptr || !(*focus_scope)->enabled.get_untracked()) {
      continue;
    }
    Callback<EventResult(const KeyEvent&)>& handler =
        pressed ? (*focus_scope)->key_pressed : (*focus_scope)->key_released;
    if (handler.call(event) == EventResult::Accept) {
      return EventResult::Accept;
    }
  }
  return EventResult::Reject;
}

// Focuses the item through its window's dispatcher; nothing happens when there is no window or
// dispatcher.
void request_focus(Component& component, std::uint32_t index) {
  const std::shared_ptr<WindowAdapter> window = component.owning_window(false);
  if (InputDispatcher* input = window ? window->input_dispatcher() : nullptr) {
    input->set_focus(component.shared_from_this(), index);
  }
}

}  // namespace qm::ui
