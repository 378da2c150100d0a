/*
 * A drop-down selector. `ComboBox` shows the current value and a chevron. A click, Return or an
 * expand action opens a `ComboBoxPopup` through the window's input dispatcher, and each
 * `ComboBoxPopupItem` row in it selects its row and dismisses the popup. `current_value` and
 * `current_index` are kept in step both ways: a binding made in the constructor derives the value
 * from the index, while `ChangeTracker`s on the event step queue derive the index again when the
 * value or the model's rows change. A value that the model lacks sets the index to -1 and raises a
 * warning, but the value itself is kept. The popup holds a weak reference to its host component
 * and checks it before each use of the box.
 */
#include "ui/widgets/combo_box.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <variant>

#include "ui/anim/animated.h"
#include "ui/input/input_dispatcher.h"
#include "ui/layout/text_limits.h"
#include "ui/model/item_walk.h"

namespace qm::ui {
namespace {

// The chevron's image; its colour per state comes from `chevron.colorize`.
constexpr std::string_view kChevron =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="12" viewBox="0 0 12 12">)"
    R"(<path d="M2.1 4.1a.7.7 0 0 1 1 0L6 7l2.9-2.9a.7.7 0 1 1 1 1L6.5 8.5a.7.7 0 0 1-1 0L2.1 5.1a.7.7 )"
    R"(0 0 1 0-1Z" fill="#fff" fill-opacity="0.786"/></svg>)";

// Indexes the per-state style arrays by the enum's order, so those arrays must list their entries
// in `VisualState`'s order.
int state_index(ComboBox::VisualState state) { return static_cast<int>(state); }

// Control characters of an outside value would forge or garble lines of the diagnostic
// output: they are written as escapes.
std::string printable(std::string_view value) {
  // Bytes below 0x20 and 0x7F are written as `\xNN`; bytes from 0x80 up pass through, so UTF-8
  // text stays readable. For example, "a\nb" becomes `a\x0Ab`.
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      // "\xNN" plus its terminator takes 5 bytes, which fits in the 8 available.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

template <class T, class F>
void animate(Property<T>& property, Ticker* ticker, F target, Transition transition) {
  // Without a ticker the target is bound directly and changes without a transition.
  if (ticker != nullptr) {
    set_animated_binding(property, *ticker, std::move(target), transition);
  } else {
    property.set_binding(std::move(target));
  }
}

}  // namespace

std::string combo_box_warning(std::string_view value) {
  return "ComboBox: `current-value` was set to \"" + printable(value) +
         "\", which is not in `model`; the selection was cleared.";
}

// Bound here rather than in `init`, so that a link made before `init` keeps its value.
ComboBox::ComboBox() {
  // With index -1 or no model this yields the empty string, through `row_text`.
  current_value.set_binding([this] { return row_text(current_index.get()); });
}

// Closes any open popup so the dispatcher does not keep a popup whose box is gone.
ComboBox::~ComboBox() { close_popup(); }

int ComboBox::row_count() const {
  const std::shared_ptr<ListModel<std::string>> m = model.get();
  // With no model the box has no rows.
  return m ? static_cast<int>(m->row_count()) : 0;
}

std::string ComboBox::row_text(int row) const {
  const std::shared_ptr<ListModel<std::string>> m = model.get();
  // A negative row or a missing model gives the empty string, and a row past the end does too,
  // through `value_or`.
  if (!m || row < 0) {
    return {};
  }
  return m->row_data(static_cast<std::size_t>(row)).value_or(std::string());
}

bool ComboBox::active() const {
  // Counts as active while either the box or its popup holds focus, but only while the box is
  // enabled.
  return (focus.has_focus.get() || popup_focused.get()) && enabled.get();
}

ComboBox::VisualState ComboBox::visual_state() const {
  // Priority: disabled, then pressed, then hovered, then normal.
  if (!enabled.get()) {
    return VisualState::Disabled;
  }
  if (touch.pressed.get()) {
    return VisualState::Pressed;
  }
  return touch.has_hover.get() ? VisualState::Hovered : VisualState::Normal;
}

// Ignored while disabled. The row is read untracked so the caller's binding does not come to
// depend on the model. `current_value` is written only when it differs, but `selected` is called
// every time, even when the same row is chosen again.
void ComboBox::select_index(int index) {
  if (!enabled.get_untracked()) {
    return;
  }
  current_index.set(index);
  std::string row;
  {
    UntrackedScope untracked;
    row = row_text(index);
  }
  if (row != current_value.get_untracked()) {
    current_value.set(std::move(row));
  }
  selected.call(current_value.get_untracked());
}

void ComboBox::select_next() {
  int rows = 0;
  {
    UntrackedScope untracked;
    rows = row_count();
  }
  // Clamped to the last row: on the last row it selects that row again. With no rows, min(i+1, -1)
  // is -1, which clears the selection.
  select_index(std::min(current_index.get_untracked() + 1, rows - 1));
}

int ComboBox::row_named(const std::string& value) const {
  // The first row whose text matches wins, so with duplicate rows the earliest is chosen.
  const int rows = row_count();
  for (int row = 0; row < rows; ++row) {
    if (row_text(row) == value) {
      return row;
    }
  }
  return -1;
}

// Runs from the value tracker and once at the end of `init`. It returns early when the current row
// already shows the value, so a duplicate row that was chosen by index keeps its place.
void ComboBox::index_from_value() {
  UntrackedScope untracked;
  const std::string value = current_value.get();
  if (row_text(current_index.get()) == value) {
    return;
  }
  const int row = row_named(value);
  if (row < 0) {
    // The warning goes to the handler when one is set, otherwise to stderr.
    if (warning.has_handler()) {
      warning.call(combo_box_warning(value));
    } else {
      std::fprintf(stderr, "%s\n", combo_box_warning(value).c_str());
    }
  }
  // The value stays as it is: it may be a saved choice that a later model holds again.
  current_index.set(row);
}

void ComboBox::model_changed() {
  UntrackedScope untracked;
  // Found again by name, so a reordered list keeps the choice. A value the model lacks is
  // kept as it is and never replaced by a row the user did not choose: the value may be
  // linked to a saved setting, and a placeholder model must not overwrite it.
  const std::string value = current_value.get();
  const int index = current_index.get();
  // The range check comes before `row_text`, so an index left over from a longer model is looked
  // up again by name.
  if (index >= 0 && index < row_count() && row_text(index) == value) {
    return;
  }
  current_index.set(row_named(value));
}

// Binds the box's items to its state and style, then creates trackers on the event step queue. The
// final `index_from_value` gives an initial value its row before any tracker fires. It must run
// before `bind_ring`, `size_limits` and `show_popup`, which read `host_` and `style_`.
void ComboBox::init(Component& host, const ComboBoxStyle& style) {
  host_ = &host;
  style_ = &style;
  TreeContext& context = host.context();
  WidgetPalette& palette = context.palette;

  for (ItemGeometry* box :
       {static_cast<ItemGeometry*>(&holder), static_cast<ItemGeometry*>(&focus),
        static_cast<ItemGeometry*>(&touch), static_cast<ItemGeometry*>(&frame)}) {
    // The holder, focus, touch area and frame each fill the box.
    box->width.set_binding([this] { return root.width.get(); });
    box->height.set_binding([this] { return root.height.get(); });
  }
  touch.enabled.set_binding([this] { return enabled.get(); });
  // Focus follows the touch area's enabled state, which follows `enabled`, so a disabled box takes
  // no clicks and no keyboard focus.
  focus.enabled.set_binding([this] { return touch.enabled.get(); });

  frame.border_radius.set(style.corner_radius);
  frame.border_width.set(1);
  frame.background.set_binding([this, &palette] {
    return Brush(style_->background[state_index(visual_state())].pick(palette.dark.get()));
  });
  auto border = [this, &palette] {
    const bool dark = palette.dark.get();
    // Disabled and pressed boxes get the plain border. Other states get a gradient that depends on
    // the dark palette.
    switch (visual_state()) {
      case VisualState::Disabled:
      case VisualState::Pressed:
        return Brush(style_->plain_border.pick(dark));
      default:
        break;
    }
    if (dark) {
      return Brush(LinearGradient{
          180, {{Color::from_argb(0x17FFFFFF), 0}, {Color::from_argb(0x12000000), 0.0833F}}});
    }
    return Brush(LinearGradient{
        180, {{Color::from_argb(0x0F000000), 0.9058F}, {Color::from_argb(0x29000000), 1}}});
  };
  animate(frame.border_color, context.ticker, border,
          Transition{.duration = style.border_transition});

  // Text, stretching, then the chevron in its own cell.
  text.x.set(style.padding);
  // Leaves room for the padding on both sides, the spacing and the chevron's cell, and never goes
  // negative.
  text.width.set_binding([this] {
    return std::max(
        0.0F, root.width.get() - 2 * style_->padding - style_->spacing - style_->chevron_width);
  });
  text.height.set_binding([this] { return root.height.get(); });
  text.vertical_alignment.set(TextVerticalAlignment::Centre);
  text.text.set_binding([this] { return current_value.get(); });
  text.color.set_binding([this, &palette] {
    return Brush(style_->text[state_index(visual_state())].pick(palette.dark.get()));
  });
  // Placed at the right edge, inside the padding.
  chevron.x.set_binding(
      [this] { return root.width.get() - style_->padding - style_->chevron_width; });
  chevron.y.set(2);
  chevron.width.set(style.chevron_width);
  chevron.height.set_binding([this] { return root.height.get(); });
  chevron.source.set(std::string(kChevron));
  animate(
      chevron.colorize, context.ticker,
      [this, &palette] {
        return Brush(style_->chevron[state_index(visual_state())].pick(palette.dark.get()));
      },
      Transition{.duration = style.chevron_transition});

  // The ring shows only while the box is active and can take focus.
  focus_ring.condition.set_binding([this] { return active() && focus.enabled.get(); });

  touch.clicked.set_handler([this] {
    // The box takes focus before the popup opens; `show_popup` then moves focus into the popup.
    request_focus(*host_, item_node(*host_, &focus));
    show_popup();
  });
  focus.key_pressed.set_handler([this](const KeyEvent& e) { return key_pressed(e); });
  touch.scroll_event.set_handler([this](const ScrollEvent& e) { return scrolled(e); });

  // The trackers below need the queue, so a box cannot work without one.
  if (context.step_queue == nullptr) {
    fatal("combo box without an event step queue");
  }
  EventStepQueue& queue = *context.step_queue;
  value_tracker_ = std::make_unique<ChangeTracker<std::string>>(
      queue, [this] { return current_value.get(); },
      [this](const std::string&) { index_from_value(); });
  // The snapshot holds the model pointer plus every row's text, so swapping the model or editing
  // its rows both reach `model_changed`. Each evaluation reads all the rows.
  model_tracker_ = std::make_unique<ChangeTracker<ModelRows>>(
      queue,
      [this] {
        ModelRows rows{model.get(), {}};
        const int count = row_count();
        for (int row = 0; row < count; ++row) {
          rows.second.push_back(row_text(row));
        }
        return rows;
      },
      [this](const ModelRows&) { model_changed(); });
  // Clears the popup flag when the box itself takes focus, so `active()` then rests on the box's
  // own focus.
  focus_tracker_ = std::make_unique<ChangeTracker<bool>>(
      queue, [this] { return focus.has_focus.get(); },
      [this](const bool& focused) {
        if (focused) {
          popup_focused.set(false);
        }
      });
  index_from_value();
}

// Reads `host_` and `style_`, so it relies on `init` having run. The outer 2-pixel border covers
// the whole box. The inner border is inset by 2 with its radius reduced by 2, so the two corners
// stay concentric.
void ComboBox::bind_ring(ComboBoxFocusRing& ring) {
  WidgetPalette& palette = host_->context().palette;
  for (ItemGeometry* box :
       {static_cast<ItemGeometry*>(&ring.root), static_cast<ItemGeometry*>(&ring.outer)}) {
    box->width.set_binding([this] { return root.width.get(); });
    box->height.set_binding([this] { return root.height.get(); });
  }
  ring.outer.border_radius.set(style_->corner_radius);
  ring.outer.border_width.set(2);
  ring.outer.border_color.set_binding(
      [this, &palette] { return Brush(style_->ring_outer.pick(palette.dark.get())); });
  ring.inner.x.set(2);
  ring.inner.y.set(2);
  ring.inner.width.set_binding([this] { return root.width.get() - 4; });
  ring.inner.height.set_binding([this] { return root.height.get() - 4; });
  ring.inner.border_radius.set(style_->corner_radius - 2);
  ring.inner.border_width.set(1);
  ring.inner.border_color.set_binding(
      [this, &palette] { return Brush(style_->ring_inner.pick(palette.dark.get())); });
}

EventResult ComboBox::key_pressed(const KeyEvent& event) {
  if (!enabled.get_untracked()) {
    return EventResult::Reject;
  }
  if (event.text == key::kUp) {
    select_previous();
    return EventResult::Accept;
  }
  if (event.text == key::kDown) {
    select_next();
    return EventResult::Accept;
  }
  // Return opens the popup, but the event is still rejected so that it travels on.
  if (event.text == key::kReturn) {
    show_popup();  // and still passed on
  }
  return EventResult::Reject;
}

// Acts only while active. Deltas within ±2 are ignored. For example, -3 selects the next row and
// +3 the previous one.
EventResult ComboBox::scrolled(const ScrollEvent& event) {
  bool is_active = false;
  {
    UntrackedScope untracked;
    is_active = active();
  }
  if (!is_active) {
    return EventResult::Reject;
  }
  if (event.delta_y < -2) {
    select_next();
    return EventResult::Accept;
  }
  if (event.delta_y > 2) {
    select_previous();
    return EventResult::Accept;
  }
  return EventResult::Reject;
}

void ComboBox::show_popup() {
  // Any popup already open is closed first, so at most one is open at a time.
  close_popup();
  const std::shared_ptr<WindowAdapter> window = host_->owning_window(false);
  InputDispatcher* input = window ? window->input_dispatcher() : nullptr;
  // Without a window or a dispatcher, nothing opens.
  if (input == nullptr) {
    return;
  }
  auto popup =
      make_root<ComboBoxPopup>(host_->links().context, host_->weak_from_this(), std::ref(*this));
  popup->init();
  (void)popup->update_dynamic_nodes();
  const std::optional<std::pair<float, float>> at =
      item_window_position(host_->shared_from_this(), item_node(*host_, &root));
  // Without a window position for the box, nothing is shown and `popup_id_` stays 0.
  if (!at) {
    return;
  }
  // A nonzero `popup_id_` marks the popup as open; `popup_` only tracks it weakly, as `lock()` in
  // `popup_closed` shows.
  popup_id_ = input->show_popup(popup, at->first, at->second + style_->popup_offset_y);
  popup_ = popup;
  input->set_focus(popup, item_node(*popup, &popup->focus));
}

void ComboBox::close_popup() {
  // The id is zeroed before the dispatcher is called, so a second close does nothing. `host_` is
  // null before `init`.
  const std::uint64_t id = std::exchange(popup_id_, 0);
  popup_.reset();
  if (id == 0 || host_ == nullptr) {
    return;
  }
  const std::shared_ptr<WindowAdapter> window = host_->owning_window(false);
  if (InputDispatcher* input = window ? window->input_dispatcher() : nullptr) {
    input->close_popup(id);
  }
}

void ComboBox::dismiss_popup() {
  close_popup();
  // Focus returns to the box once its popup closes.
  request_focus(*host_, item_node(*host_, &focus));
}

void ComboBox::popup_closed(const ComboBoxPopup& popup) {
  // Only the current popup clears the state. A stale popup that reports its closing late cannot
  // clear a newer popup's id.
  if (popup_.lock().get() == &popup) {
    popup_id_ = 0;
    popup_.reset();
  }
}

SizeLimits ComboBox::size_limits(Orientation orientation) const {
  const TextMeasurer* measurer = host_ != nullptr ? host_->context().measurer : nullptr;
  const TextStyle text_style = text.style();
  // Padding on both sides plus the spacing, the chevron and the current text's width, rounded up
  // and never below `min_width`. For example, 2×11 + 8 + 12 + 50.3 = 92.3, which becomes 93.
  if (orientation == Orientation::Horizontal) {
    const float needed = measurer != nullptr
                             ? 2 * style_->padding + style_->spacing + style_->chevron_width +
                                   measurer->line_width(text_style, text.text.get())
                             : 0;
    return SizeLimits{.min = std::max(style_->min_width, std::ceil(needed)),
                      .preferred = std::max(style_->min_width, std::ceil(needed))};
  }
  // One line's height, rounded up and at least `min_height`; the zero stretch keeps the box from
  // growing taller.
  const float line = measurer != nullptr ? measurer->line_height(text_style) : 0;
  return SizeLimits{.min = std::max(style_->min_height, std::ceil(line)),
                    .preferred = std::max(style_->min_height, std::ceil(line)),
                    .stretch = 0};
}

std::optional<std::string> ComboBox::a11y_text(A11yTextKind kind) const {
  switch (kind) {
    case A11yTextKind::Value:
    case A11yTextKind::Label:
      return current_value.get();
    case A11yTextKind::Enabled:
      return std::string(enabled.get() ? "true" : "false");
    case A11yTextKind::Expandable:
      // Always reported as expandable; `Expanded` follows whether a popup is open.
      return std::string("true");
    case A11yTextKind::Expanded:
      return std::string(popup_open() ? "true" : "false");
    default:
      return std::nullopt;
  }
}

void ComboBox::perform_action(const ItemAction& action) {
  // Only an expand action is handled; any other action does nothing.
  if (std::holds_alternative<ActionExpand>(action)) {
    show_popup();
  }
}

ComboBoxPopup::ComboBoxPopup(ComponentLinks links, ComponentWeak host, ComboBox& box)
    : ComponentOf(std::move(links)), host_(std::move(host)), box_(box) {}

// Null once the host component has expired, so each use of `box_` goes through this check first.
ComboBox* ComboBoxPopup::box() const { return host_.expired() ? nullptr : &box_; }

void ComboBoxPopup::init() {
  WidgetPalette& palette = context().palette;
  const ComboBoxStyle& style = box_.style();
  // No more rows than `visible_rows`; with no box, none.
  auto rows_shown = [this, &style] {
    const ComboBox* b = box();
    return b != nullptr ? std::min(b->row_count(), style.visible_rows) : 0;
  };
  root.width.set_binding([this] {
    const ComboBox* b = box();
    return b != nullptr ? b->root.width.get() : 0.0F;
  });
  // The padding on both ends plus the shown rows, so a short list shrinks the popup.
  root.height.set_binding([rows_shown, &style] {
    return 2 * style.popup_padding + style.row_height * static_cast<float>(rows_shown());
  });
  for (ItemGeometry* layer :
       {static_cast<ItemGeometry*>(&focus), static_cast<ItemGeometry*>(&shadow),
        static_cast<ItemGeometry*>(&frame), static_cast<ItemGeometry*>(&border),
        static_cast<ItemGeometry*>(&list.root)}) {
    layer->width.set_binding([this] { return root.width.get(); });
    layer->height.set_binding([this] { return root.height.get(); });
  }
  shadow.offset_y.set(8);
  shadow.blur.set(16);
  shadow.border_radius.set(7);
  shadow.color.set_binding(
      [&palette, &style] { return Brush(style.popup_shadow.pick(palette.dark.get())); });
  frame.border_radius.set(7);
  frame.background.set_binding(
      [&palette, &style] { return Brush(style.popup_background.pick(palette.dark.get())); });
  border.border_radius.set(7);
  border.border_width.set(1);
  border.border_color.set_binding(
      [&palette, &style] { return Brush(style.popup_border.pick(palette.dark.get())); });

  list.init(*this);
  rows.model.set_binding([this] {
    const ComboBox* b = box();
    return b != nullptr ? b->model.get() : nullptr;
  });
  // The content spans every row, not only the shown ones, so the list can scroll.
  list.content.viewport_height.set_binding([this, &style] {
    const ComboBox* b = box();
    const int count = b != nullptr ? b->row_count() : 0;
    return 2 * style.popup_padding + style.row_height * static_cast<float>(count);
  });
  // The current row is brought into view.
  list.content.viewport_y.set_binding([this, rows_shown, &style] {
    const ComboBox* b = box();
    const int index = b != nullptr ? b->current_index.get() : 0;
    // Scrolls just far enough for the current row to be the last one visible. For example, with 5
    // rows shown and index 7, max(7 - 5 + 1, 0) = 3 rows up. Index -1 stays at the top.
    return -style.row_height * static_cast<float>(std::max(index - rows_shown() + 1, 0));
  });

  // Mirrors the popup's focus into the box, which feeds `active()` and the focus ring.
  focus.focus_changed.set_handler([this](bool focused) {
    if (ComboBox* b = box()) {
      b->popup_focused.set(focused);
    }
  });
  root.closed.set_handler([this] {
    if (ComboBox* b = box()) {
      b->popup_closed(*this);
    }
  });
  // Up and Down change the selection live. Return and Escape both dismiss the popup and leave the
  // selection as it stands.
  focus.key_pressed.set_handler([this](const KeyEvent& e) {
    ComboBox* b = box();
    if (b == nullptr) {
      return EventResult::Reject;
    }
    if (e.text == key::kUp) {
      b->select_previous();
    } else if (e.text == key::kDown) {
      b->select_next();
    } else if (e.text == key::kReturn || e.text == key::kEscape) {
      b->dismiss_popup();
    } else {
      return EventResult::Reject;
    }
    return EventResult::Accept;
  });
}

// Priority: pressed, then hovered, then current. With no box, row 0 counts as current.
ComboBoxPopupItem::State ComboBoxPopupItem::state() const {
  if (touch.pressed.get()) {
    return State::Pressed;
  }
  if (touch.has_hover.get()) {
    return State::Hovered;
  }
  const auto popup = parent<ComboBoxPopup>();
  const ComboBox* box = popup ? popup->box() : nullptr;
  const int current = box != nullptr ? box->current_index.get() : 0;
  return index.get() == current ? State::Current : State::Normal;
}

void ComboBoxPopupItem::init() {
  const auto popup = parent<ComboBoxPopup>();
  // Without a popup or a live box the item stays unbound.
  if (!popup || popup->box() == nullptr) {
    return;
  }
  const ComboBoxStyle& style = popup->box()->style();
  WidgetPalette& palette = context().palette;
  auto is_current = [this] {
    const auto p = parent<ComboBoxPopup>();
    const ComboBox* b = p ? p->box() : nullptr;
    return index.get() == (b != nullptr ? b->current_index.get() : 0);
  };

  // Inset by 4 on each side of the list (width less 8). The background is inset by a further 3
  // horizontally and 2 vertically.
  root.x.set(4);
  root.y.set_binding([this, &style] {
    return style.popup_padding + style.row_height * static_cast<float>(index.get());
  });
  root.width.set_binding([this] {
    const auto p = parent<ComboBoxPopup>();
    return p ? std::max(0.0F, p->list.root.width.get() - 8) : 0.0F;
  });
  root.height.set(style.row_height);
  background.x.set(3);
  background.y.set(2);
  background.width.set_binding([this] { return root.width.get() - 6; });
  background.height.set_binding([this] { return root.height.get() - 4; });
  background.border_radius.set(4);
  // Hovering the current row lightens it to the faint colour and pressing it strengthens it again;
  // other rows go the opposite way, strong on hover and faint when pressed.
  background.background.set_binding([this, is_current, &style, &palette] {
    const bool dark = palette.dark.get();
    switch (state()) {
      case State::Pressed:
        return Brush((is_current() ? style.row_strong : style.row_faint).pick(dark));
      case State::Hovered:
        return Brush((is_current() ? style.row_faint : style.row_strong).pick(dark));
      case State::Current:
        return Brush(style.row_strong.pick(dark));
      case State::Normal:
        break;
    }
    return Brush(kTransparent);
  });
  text.x.set(16);
  // 16 pixels of room on each side, never negative.
  text.width.set_binding([this] { return std::max(0.0F, background.width.get() - 32); });
  text.height.set_binding([this] { return background.height.get(); });
  text.vertical_alignment.set(TextVerticalAlignment::Centre);
  text.text.set_binding([this] { return data.get(); });
  Ticker* ticker = context().ticker;
  auto text_colour = [this, &style, &palette] {
    const bool dark = palette.dark.get();
    return Brush(state() == State::Hovered ? style.row_text_hovered.pick(dark)
                                           : style.row_text.pick(dark));
  };
  if (ticker != nullptr) {
    set_animated_binding(text.color, *ticker, text_colour,
                         Transition{.duration = style.border_transition});
  } else {
    text.color.set_binding(text_colour);
  }
  indicator.width.set(3);
  indicator.border_radius.set(2);
  // 16 pixels tall on the current row, including while it is hovered; it is hidden while the row
  // is pressed.
  indicator.height.set_binding([this, is_current] {
    const State s = state();
    return s == State::Current || (s == State::Hovered && is_current()) ? 16.0F : 0.0F;
  });
  indicator.y.set_binding(
      [this] { return (background.height.get() - indicator.height.get()) / 2; });
  indicator.background.set_binding([&palette] { return palette.accent.get(); });
  touch.width.set_binding([this] { return root.width.get(); });
  touch.height.set_binding([this] { return root.height.get(); });
  touch.clicked.set_handler([this] {
    const auto p = parent<ComboBoxPopup>();
    if (ComboBox* b = p ? p->box() : nullptr) {
      // The index is read untracked so the click handler does not subscribe to it; the popup is
      // then dismissed.
      b->select_index(index.get_untracked());
      b->dismiss_popup();
    }
  });
}

std::optional<std::string> ComboBoxPopupItem::item_a11y_text(std::uint32_t node,
                                                             A11yTextKind kind) const {
  // Only the item's first node answers.
  if (node != 0) {
    return std::nullopt;
  }
  switch (kind) {
    case A11yTextKind::Label:
      return data.get();
    case A11yTextKind::PositionInSet:
      // The row's index as it stands, counting from 0.
      return std::to_string(index.get());
    case A11yTextKind::Selectable:
      return std::string("true");
    case A11yTextKind::Selected: {
      // The current row, whatever the pointer does over it.
      const auto popup = parent<ComboBoxPopup>();
      const ComboBox* box = popup ? popup->box() : nullptr;
      return std::string(box != nullptr && index.get() == box->current_index.get() ? "true"
                                                                                   : "false");
    }
    default:
      return std::nullopt;
  }
}

}  // namespace qm::ui
