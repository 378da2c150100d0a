/*
 * Implements a scroll view whose content offset can be moved by the content's own flicking, by
 * dragging or wheeling over a scroll bar, and by the bars' arrow buttons. Offsets live in
 * `content.viewport_x` and `viewport_y` and are kept within [-range, 0]. An offset of 0 shows the
 * start and -range shows the end, where range is the viewport size minus the visible size. `init`
 * gives the content and viewport default bindings, builds both bars through `init_bar`, and, when
 * the host has a step queue, re-clamps offsets whenever either range changes. Animated bindings
 * are used only when the host context provides a ticker.
 */
#include "ui/widgets/scroll_view.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "ui/anim/animated.h"
#include "ui/model/component.h"

namespace qm::ui {
namespace {

// Rounded triangles filling their box, drawn as masks in the arrow colour.
constexpr std::string_view kArrowUp =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="6" viewBox="0 0 8 6">)"
    R"(<path d="M3.5.7a.6.6 0 0 1 1 0l3.3 4.3a.6.6 0 0 1-.5 1H.7a.6.6 0 0 1-.5-1Z" )"
    R"(fill="#fff" fill-opacity="0.5442"/></svg>)";
constexpr std::string_view kArrowDown =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="6" viewBox="0 0 8 6">)"
    R"(<path d="M3.5 5.3a.6.6 0 0 0 1 0l3.3-4.3a.6.6 0 0 0-.5-1H.7a.6.6 0 0 0-.5 1Z" )"
    R"(fill="#fff" fill-opacity="0.5442"/></svg>)";
constexpr std::string_view kArrowLeft =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="6" height="8" viewBox="0 0 6 8">)"
    R"(<path d="M.7 3.5a.6.6 0 0 0 0 1L5 7.8a.6.6 0 0 0 1-.5V.7a.6.6 0 0 0-1-.5Z" )"
    R"(fill="#fff" fill-opacity="0.5442"/></svg>)";
constexpr std::string_view kArrowRight =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="6" height="8" viewBox="0 0 6 8">)"
    R"(<path d="M5.3 3.5a.6.6 0 0 1 0 1L1 7.8a.6.6 0 0 1-1-.5V.7a.6.6 0 0 1 1-.5Z" )"
    R"(fill="#fff" fill-opacity="0.5442"/></svg>)";

// AlwaysOn and AlwaysOff ignore the range. AsNeeded shows the bar only while content overflows.
// Example: content 500 in a 300 view gives range 200, so the bar shows; a range of 0, a negative
// range or NaN hides it.
bool bar_visible(ScrollBarPolicy policy, float range) {
  switch (policy) {
    case ScrollBarPolicy::AlwaysOn:
      return true;
    case ScrollBarPolicy::AlwaysOff:
      return false;
    case ScrollBarPolicy::AsNeeded:
      break;
  }
  return range > 0;
}

// Sets the same target function either as an animated binding or as a plain binding, so the widget
// still works when no ticker exists.
template <class T, class F>
void animate(Property<T>& property, Ticker* ticker, F target, Transition transition) {
  if (ticker != nullptr) {
    set_animated_binding(property, *ticker, std::move(target), transition);
  } else {
    property.set_binding(std::move(target));
  }
}

}  // namespace

// Negative when the content is smaller than the view. Callers therefore clamp with `max(range,
// 0)`. Example: viewport height 800 in a root 300 high gives 500.
float ScrollView::vertical_range() const {
  return content.viewport_height.get() - root.height.get();
}

float ScrollView::horizontal_range() const {
  return content.viewport_width.get() - root.width.get();
}

bool ScrollView::vertical_bar_visible() const {
  return bar_visible(vertical_bar_policy.get(), vertical_range());
}

bool ScrollView::horizontal_bar_visible() const {
  return bar_visible(horizontal_bar_policy.get(), horizontal_range());
}

// Returns 1 for pressed, 2 for hovered and 0 for idle; pressed outranks hover. Only 2 is tested
// below, so a pressed arrow uses the normal arrow colour.
int ScrollView::button_state(const TouchAreaItem& button) {
  if (button.pressed.get()) {
    return 1;
  }
  return button.has_hover.get() ? 2 : 0;
}

void ScrollView::init(Component& host, const ScrollViewStyle& style) {
  content.width.set_binding([this] { return root.width.get(); });
  content.height.set_binding([this] { return root.height.get(); });
  content.viewport_width.set_binding([this] { return root.width.get(); });
  content.viewport_height.set_binding([this] { return root.height.get(); });
  viewport.x.set_binding([this] { return content.viewport_x.get(); });
  viewport.y.set_binding([this] { return content.viewport_y.get(); });
  viewport.width.set_binding([this] { return content.viewport_width.get(); });
  viewport.height.set_binding([this] { return content.viewport_height.get(); });
  // A group clips everything away while its bar is hidden, so the bar neither shows nor
  // takes input.
  vertical_group.clip.set_binding([this] { return !vertical_bar_visible(); });
  horizontal_group.clip.set_binding([this] { return !horizontal_bar_visible(); });
  // The content's own scrolling is heard as `scrolled` too.
  content.flicked.set_handler([this] { scrolled.call(); });
  init_bar(host, vertical, true, style);
  init_bar(host, horizontal, false, style);
  // The tracker watches the pair of ranges and calls `clamp_offsets` when the pair changes; the
  // reported values are ignored because the clamp recomputes them. Without a step queue no tracker
  // exists, and a shrinking range can leave an offset past the new end.
  if (EventStepQueue* queue = host.context().step_queue) {
    range_tracker_.emplace(
        *queue, [this] { return std::pair(horizontal_range(), vertical_range()); },
        [this](const std::pair<float, float>&) { clamp_offsets(); });
  }
}

// Reads each offset untracked, so the clamp adds no dependency on the offset itself. Example:
// range 200 and offset -350 gives -200; a range of -50 forces the offset to 0.
void ScrollView::clamp_offsets() {
  const auto clamp = [](Property<float>& offset, float range) {
    offset.set(std::clamp(offset.get_untracked(), -std::max(range, 0.0F), 0.0F));
  };
  clamp(content.viewport_x, horizontal_range());
  clamp(content.viewport_y, vertical_range());
}

// Builds one bar for the axis chosen by `vertical_bar`. The lambdas capture references to `bar`,
// `palette` and `offset`, so those objects must outlive every binding and handler set here.
void ScrollView::init_bar(Component& host, Bar& bar, bool vertical_bar,
                          const ScrollViewStyle& style) {
  WidgetPalette& palette = host.context().palette;
  Ticker* ticker = host.context().ticker;
  const Transition sized = quick_ease_out_animation;
  const Transition coloured = standard_transition_animation;
  const float thickness = style.bar_thickness;

  Property<float>& offset = vertical_bar ? content.viewport_y : content.viewport_x;
  auto range = [this, vertical_bar] {
    return vertical_bar ? vertical_range() : horizontal_range();
  };
  // The visible extent along the bar, used as the page size when sizing the thumb.
  auto page = [this, vertical_bar] { return vertical_bar ? root.height.get() : root.width.get(); };
  // The bar's length: shortened by the other bar's corner while that one shows.
  auto length = [this, vertical_bar, thickness] {
    if (vertical_bar) {
      return root.height.get() - (horizontal_bar_visible() ? thickness : 0);
    }
    return root.width.get() - (vertical_bar_visible() ? thickness : 0);
  };
  auto hovered = [&bar] {
    return bar.track.has_hover.get() || bar.start_touch.has_hover.get() ||
           bar.end_touch.has_hover.get();
  };
  // Maps along and across onto x, y, width and height, so one description serves both
  // orientations. For a vertical bar, along becomes y and height; for a horizontal bar, it becomes
  // x and width.
  auto place = [vertical_bar](ItemGeometry& item, std::function<float()> along_pos,
                              std::function<float()> across_pos, std::function<float()> along,
                              std::function<float()> across) {
    item.x.set_binding(vertical_bar ? across_pos : along_pos);
    item.y.set_binding(vertical_bar ? along_pos : across_pos);
    item.width.set_binding(vertical_bar ? across : along);
    item.height.set_binding(vertical_bar ? along : across);
  };
  auto constant = [](float v) { return std::function<float()>([v] { return v; }); };

  place(
      bar.background, constant(0),
      [this, vertical_bar, thickness] {
        // The background sits at the far edge across the bar: the right edge for a vertical bar
        // and the bottom edge for a horizontal one.
        return (vertical_bar ? root.width.get() : root.height.get()) - thickness;
      },
      length, constant(thickness));
  bar.background.background.set_binding([=, &palette] {
    // The track background appears only while the track or either arrow touch area is hovered.
    return hovered() ? Brush(style.bar_hovered.pick(palette.dark.get())) : Brush(kTransparent);
  });
  bar.background.border_radius.set(thickness / 2);
  bar.background.border_width.set(1);
  place(bar.clip, constant(0), constant(0), length, constant(thickness));
  bar.clip.border_radius.set(thickness / 2);
  place(bar.track, constant(0), constant(0), length, constant(thickness));

  // The thumb: thickness and length animate; it runs along the bar's far side.
  Property<float>& thumb_length = vertical_bar ? bar.thumb.height : bar.thumb.width;
  Property<float>& thumb_thickness = vertical_bar ? bar.thumb.width : bar.thumb.height;
  animate(
      thumb_thickness, ticker, [=] { return hovered() ? style.thumb_thick : style.thumb_thin; },
      sized);
  animate(
      thumb_length, ticker,
      [=] {
        // With no range the thumb collapses to zero length.
        const float r = range();
        if (r <= 0) {
          return 0.0F;
        }
        const float l = length();
        const float p = page();
        // The thumb takes the page's share of the whole content, applied to the space between the
        // buttons, and is raised to `thumb_min_length` (capped at the bar length). Example: page
        // 300, range 600, length 300, button_length 10 gives 300/900 × 280 ≈ 93.3; with a minimum
        // of 20 it stays at 93.3.
        return std::max(p / (r + p) * (l - 2 * style.button_length),
                        std::min(l, style.thumb_min_length));
      },
      sized);
  Property<float>& thumb_along = vertical_bar ? bar.thumb.y : bar.thumb.x;
  Property<float>& thumb_across = vertical_bar ? bar.thumb.x : bar.thumb.y;
  // With no range there is nothing to position against; the thumb rests at the start.
  thumb_along.set_binding([=, &offset, &thumb_length] {
    const float r = range();
    if (r <= 0) {
      return style.button_length;
    }
    // The thumb moves by the scrolled fraction of its free travel. Example: range 600, offset
    // -300, length 300, button_length 10 and thumb 93.3 give 10 + 0.5 × 186.7 ≈ 103.3.
    return style.button_length +
           (-offset.get() / r) * (length() - 2 * style.button_length - thumb_length.get());
  });
  thumb_across.set_binding(
      [=, &thumb_thickness] { return thickness - style.thumb_inset - thumb_thickness.get(); });
  bar.thumb.background.set_binding(
      [=, &palette] { return Brush(style.thumb.pick(palette.dark.get())); });
  bar.thumb.border_radius.set_binding([&thumb_thickness] { return thumb_thickness.get() / 2; });

  // The arrow buttons at both ends.
  // Each button is 6 along the bar and 8 across it: vertical (3, 4, 8, 6) and
  // (3, L − 10, 8, 6); horizontal (4, 3, 6, 8) and (L − 10, 3, 6, 8).
  const float button_along = style.arrow_short;
  const float button_across = style.arrow_long;
  place(bar.start_button, constant(4), constant(3), constant(button_along),
        constant(button_across));
  place(
      bar.end_button, [=] { return length() - 10; }, constant(3), constant(button_along),
      constant(button_across));
  for (OpacityItem* button : {&bar.start_button, &bar.end_button}) {
    // The arrow buttons are fully transparent unless the bar is hovered.
    button->opacity.set_binding([=] { return hovered() ? 1.0F : 0.0F; });
  }

  struct Arrow {
    TouchAreaItem& touch;
    OpacityItem& holder;
    ImageItem& image;
    std::string_view glyph;
    float step;
  };
  // The start arrow adds a positive step, moving the offset toward 0 (the start). The end arrow
  // adds a negative step, moving it toward -range.
  const Arrow arrows[] = {{bar.start_touch, bar.start_holder, bar.start_arrow,
                           vertical_bar ? kArrowUp : kArrowLeft, style.arrow_step},
                          {bar.end_touch, bar.end_holder, bar.end_arrow,
                           vertical_bar ? kArrowDown : kArrowRight, -style.arrow_step}};
  for (const Arrow& arrow : arrows) {
    place(arrow.touch, constant(0), constant(0), constant(button_along), constant(button_across));
    TouchAreaItem& touch = arrow.touch;
    // Pressing shrinks the glyph across the bar; along it the glyph keeps its proportions.
    const float idle = vertical_bar ? style.vertical_arrow_across : style.horizontal_arrow_across;
    const float pressed =
        vertical_bar ? style.vertical_arrow_across_pressed : style.horizontal_arrow_across_pressed;
    ImageItem& image = arrow.image;
    Property<float>& across = vertical_bar ? image.width : image.height;
    Property<float>& along = vertical_bar ? image.height : image.width;
    animate(
        across, ticker, [=, &touch] { return touch.pressed.get() ? pressed : idle; }, sized);
    const float proportion = style.arrow_short / style.arrow_long;
    // The along size follows the animated across size at the glyph's short-to-long ratio, so the
    // glyph scales without distortion.
    along.set_binding([proportion, &across] { return across.get() * proportion; });
    image.x.set(0);
    image.y.set(0);
    const float box_width = vertical_bar ? button_across : button_along;
    const float box_height = vertical_bar ? button_along : button_across;
    // Centres the holder in the button box as the glyph shrinks or grows.
    arrow.holder.x.set_binding([=, &image] { return (box_width - image.width.get()) / 2; });
    arrow.holder.y.set_binding([=, &image] { return (box_height - image.height.get()) / 2; });
    arrow.holder.width.set_binding([&image] { return image.width.get(); });
    arrow.holder.height.set_binding([&image] { return image.height.get(); });
    arrow.image.source.set(std::string(arrow.glyph));
    animate(
        arrow.image.colorize, ticker,
        [=, &touch, &palette] {
          const bool dark = palette.dark.get();
          return Brush(button_state(touch) == 2 ? style.arrow_hovered.pick(dark)
                                                : style.arrow.pick(dark));
        },
        coloured);
    const float step = arrow.step;
    touch.clicked.set_handler([=, &offset] {
      const float floor = -std::max(range(), 0.0F);
      const float moved = offset.get_untracked() + step;
      // A NaN sum sends the offset to the end. Otherwise the offset is clamped. Example: range
      // 200, offset -195 and a step of -10 give -205, clamped to -200.
      offset.set(std::isnan(moved) ? floor : std::clamp(moved, floor, 0.0F));
    });
  }

  // Track input: a drag from anywhere, and the wheel.
  TouchAreaItem& track = bar.track;
  auto pointer = [&track, vertical_bar] {
    return vertical_bar ? track.mouse_y.get_untracked() : track.mouse_x.get_untracked();
  };
  track.pointer_event.set_handler([=, &bar, &offset](const PointerEvent& e) {
    if (e.button == PointerButton::Left && e.kind == PointerEventKind::Down) {
      // Records the drag origin on a left press: the range, the offset as a positive distance and
      // the pointer position along the bar.
      bar.origin = Bar::Origin{range(), -offset.get_untracked(), pointer()};
    }
  });
  track.moved.set_handler([=, this, &bar, &offset, &thumb_length] {
    const float r = range();
    // If the range changed during the drag, the origin is rebased to the current offset and
    // pointer, so the thumb does not jump.
    if (std::abs(bar.origin.range - r) >= kValueTolerance) {
      bar.origin = Bar::Origin{r, -offset.get_untracked(), pointer()};
    }
    // A bar too short for its thumb has no travel: the pointer cannot be mapped onto it.
    const float travel = length() - 2 * style.button_length - thumb_length.get_untracked();
    if (travel <= 0) {
      return;
    }
    // The pointer's movement is scaled from track pixels to content distance. Example: range 600,
    // travel 186.7 and a 31.1-pixel move add 100. A NaN result goes to the end, and the value is
    // then clamped into [0, range] before being stored negated.
    float next = bar.origin.offset + r / travel * (pointer() - bar.origin.pointer);
    next = std::isnan(next) ? r : std::min(next, r);
    next = std::max(next, 0.0F);
    offset.set(-next);
    // Drags and content flicks raise `scrolled`. Arrow clicks and wheel steps change the offset
    // without calling it.
    scrolled.call();
  });
  track.scroll_event.set_handler([=, &offset](const ScrollEvent& e) {
    const float delta = vertical_bar ? e.delta_y : e.delta_x;
    // Near-zero deltas on this axis are rejected, leaving the event unconsumed. Any other delta is
    // accepted, even when the offset is already at a limit.
    if (std::abs(delta) < kValueTolerance) {
      return EventResult::Reject;
    }
    const float floor = -std::max(range(), 0.0F);
    // The wheel delta is applied directly in pixels. A positive delta moves toward the start, and
    // the result is clamped into [-range, 0].
    offset.set(std::max(floor, std::min(offset.get_untracked() + delta, 0.0F)));
    return EventResult::Accept;
  });
}

}  // namespace qm::ui
