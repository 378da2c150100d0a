#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "ui/model/item_tree.h"
#include "ui/model/items.h"
#include "ui/property/change_tracker.h"
#include "ui/style/palette.h"

namespace qm::ui {

class Component;

enum class ScrollBarPolicy : std::int32_t { AsNeeded = 0, AlwaysOff = 1, AlwaysOn = 2 };

struct ScrollViewStyle {
  float bar_thickness = 14;
  // The arrow buttons' share of each end of a bar.
  float button_length = 16;
  float thumb_thin = 2;
  float thumb_thick = 6;
  float thumb_min_length = 16;
  // The thumb's far edge stays this far inside the bar.
  float thumb_inset = 4;
  float arrow_step = 10;
  // The arrow buttons' boxes: 8 across a vertical bar and 6 along it, turned for the other.
  float arrow_long = 8;
  float arrow_short = 6;
  // The arrow images' size across their bar, idle and pressed: they keep the glyph's 8 by 6
  // proportions, so a horizontal bar's arrow is 4.5 by 6 (3 by 4 pressed) in its 6 by 8 box.
  float vertical_arrow_across = 8;
  float vertical_arrow_across_pressed = 6;
  float horizontal_arrow_across = 6;
  float horizontal_arrow_across_pressed = 4;
  ThemeColor bar_hovered{Color::from_rgb(0x2C2C2C), Color::from_rgb(0xF0F0F0)};
  ThemeColor thumb{Color::from_argb(0x14FFFFFF), Color::from_argb(0x73000000)};
  ThemeColor arrow_hovered{Color::from_argb(0xC9FFFFFF), Color::from_argb(0x99000000)};
  ThemeColor arrow{Color::from_argb(0x14FFFFFF), Color::from_argb(0x73000000)};
};

inline constexpr ScrollViewStyle kScrollViewStyle{};

// The scrolling container of the long lists, embedded in its host's tree: a content area
// moved under a fixed box by `viewport_x`/`viewport_y`, and two thin overlay bars that
// widen under the pointer, show arrow buttons, drag from anywhere on their track and take
// the wheel. The host places `root`, fills `viewport` with its rows and sets
// `viewport_height` (and `viewport_width` if it needs to). When the content or the view
// changes size, the offsets are brought back inside [−range, 0] after the event step (in a
// tree with a step queue).
struct ScrollView {
  // One bar: its items and its press state.
  struct Bar {
    RectangleItem background;
    ClipItem clip;
    RectangleItem thumb;
    TouchAreaItem track;
    OpacityItem start_button;
    OpacityItem end_button;
    TouchAreaItem start_touch;
    OpacityItem start_holder;
    ImageItem start_arrow;
    TouchAreaItem end_touch;
    OpacityItem end_holder;
    ImageItem end_arrow;

    // Where the drag began: the range, the offset (non-negative) and the pointer.
    struct Origin {
      float range = 0;
      float offset = 0;
      float pointer = 0;
    } origin;
  };

  ScrollView() = default;
  ScrollView(const ScrollView&) = delete;
  ScrollView& operator=(const ScrollView&) = delete;

  Property<ScrollBarPolicy> vertical_bar_policy{ScrollBarPolicy::AsNeeded};
  Property<ScrollBarPolicy> horizontal_bar_policy{ScrollBarPolicy::AsNeeded};
  // After every drag step of a bar and every scroll of the content by the wheel; not for
  // the wheel over a bar or the arrow buttons.
  Callback<void()> scrolled;

  EmptyItem root;
  // The offsets and the content's size are the content area's own `viewport_*`.
  FlickableItem content;
  ClipItem vertical_group;
  ClipItem horizontal_group;
  EmptyItem viewport;
  Bar vertical;
  Bar horizontal;

  void init(Component& host, const ScrollViewStyle& style = kScrollViewStyle);

  [[nodiscard]] float vertical_range() const;
  [[nodiscard]] float horizontal_range() const;
  [[nodiscard]] bool vertical_bar_visible() const;
  [[nodiscard]] bool horizontal_bar_visible() const;
  // 1 pressed, 2 hovered, 0 idle.
  [[nodiscard]] static int button_state(const TouchAreaItem& button);

  // `children` go into the viewport: a list's dynamic node of rows, or the items and parts
  // of a long page.
  template <auto... At, class... Children>
  static NodeDecl declare_tree(Children... children) {
    static_assert(sizeof...(Children) > 0, "a scroll view shows something");
    return item<At..., &ScrollView::root>(
        item<At..., &ScrollView::content>(
            item<At..., &ScrollView::viewport>(std::move(children)...)),
        item<At..., &ScrollView::vertical_group>(bar_tree<At..., &ScrollView::vertical>()),
        item<At..., &ScrollView::horizontal_group>(bar_tree<At..., &ScrollView::horizontal>()));
  }

 private:
  template <auto... At>
  static NodeDecl bar_tree() {
    return item<At..., &Bar::background>(item<At..., &Bar::clip>(
        item<At..., &Bar::thumb>(), item<At..., &Bar::track>(),
        item<At..., &Bar::start_button>(item<At..., &Bar::start_touch>(
            item<At..., &Bar::start_holder>(item<At..., &Bar::start_arrow>()))),
        item<At..., &Bar::end_button>(item<At..., &Bar::end_touch>(
            item<At..., &Bar::end_holder>(item<At..., &Bar::end_arrow>())))));
  }

  void init_bar(Component& host, Bar& bar, bool vertical_bar, const ScrollViewStyle& style);
  void clamp_offsets();

  std::optional<ChangeTracker<std::pair<float, float>>> range_tracker_;
};

}  // namespace qm::ui
