/*
 * Exercises ScrollView: node numbering, when bars show, thumb length and minimum, wheel, track
 * dragging, arrow buttons, hover, focus scrolling, offset clamping when sizes change, plain
 * children and animated transitions. ScrollFixture builds a ScrolledList whose whole tree is a 200
 * × 100 scroll view, with the fixture's step queue in its context and the dark color scheme. Tests
 * size the content by writing the content's viewport_width and viewport_height directly. They
 * drive input through an InputDispatcher, mostly at x 193, inside the vertical bar, whose
 * background starts at x 186. Clamping after a size change runs only when queue.run_pending is
 * called.
 */
#include "ui/widgets/scroll_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/anim/animated.h"
#include "ui/anim/ticker.h"
#include "ui/input/input_dispatcher.h"
#include "ui/layout/text_limits.h"
#include "ui/model/conditional.h"
#include "ui/model/families.h"
#include "ui/model/item_walk.h"
#include "ui/property/event_step.h"

namespace qm::ui {
namespace {

// Text row kept in a conditional, so the list has a dynamic node inside the scroll view.
class ScrolledRow final : public TextComponent<ScrolledRow> {
 public:
  using TextComponent::TextComponent;
};

// The view as its host's whole tree, so its node numbers are the host's.
class ScrolledList final : public ComponentOf<ScrolledList> {
 public:
  using ComponentOf::ComponentOf;
  ScrollView scroll;
  Conditional<ScrolledRow> rows;

  static NodeDecl declare_tree() {
    return ScrollView::declare_tree<&ScrolledList::scroll>(dynamic<&ScrolledList::rows>());
  }
  static constexpr auto dynamic_parts() { return DynamicParts<&ScrolledList::rows>{}; }
  // The scroll view is initialised with its owner, as every host here does from its own init.
  void init() override { scroll.init(*this); }
};

struct ScrollFixture : ::testing::Test {
  FixedAdvanceMeasurer measurer{7, 15};
  InputDispatcher input{&measurer, nullptr};
  EventStepQueue queue;
  // The context's step queue is set before the root is made, then init runs, so the scroll view
  // has its queue from the start.
  std::shared_ptr<ScrolledList> list = [this] {
    auto context = std::make_shared<TreeContext>();
    context->step_queue = &queue;
    auto made = make_root<ScrolledList>(context);
    made->init();
    return made;
  }();
  ScrollView& view = list->scroll;
  // The vertical bar, the one most tests use.
  ScrollView::Bar& bar = list->scroll.vertical;

  void SetUp() override {
    list->context().palette.color_scheme.set(ColorScheme::Dark);
    input.set_root(list);
    view.root.width.set(200);
    view.root.height.set(100);
  }
  // Sets how tall the scrolled content claims to be.
  void content_height(float height) { view.content.viewport_height.set(height); }
};

// Five focusable rows, 40 high and 60 apart, inside a scroll view 100 high.
class FocusRows final : public ComponentOf<FocusRows> {
 public:
  using ComponentOf::ComponentOf;
  EmptyItem root;
  // Each FocusScopeItem can take focus, so Tab visits a to e in order.
  FocusScopeItem a, b, c, d, e;
  static NodeDecl declare_tree() {
    return item<&FocusRows::root>(item<&FocusRows::a>(), item<&FocusRows::b>(),
                                  item<&FocusRows::c>(), item<&FocusRows::d>(),
                                  item<&FocusRows::e>());
  }
  void init() override {
    // Rows at y 0, 60, 120, 180, 240, each 40 high; e ends at 280.
    float y = 0;
    for (FocusScopeItem* row : {&a, &b, &c, &d, &e}) {
      row->y.set(y);
      row->width.set(150);
      row->height.set(40);
      y += 60;
    }
  }
};

class FocusList final : public ComponentOf<FocusList> {
 public:
  using ComponentOf::ComponentOf;
  ScrollView scroll;
  Conditional<FocusRows> rows;
  static NodeDecl declare_tree() {
    return ScrollView::declare_tree<&FocusList::scroll>(dynamic<&FocusList::rows>());
  }
  static constexpr auto dynamic_parts() { return DynamicParts<&FocusList::rows>{}; }
  void init() override {
    scroll.init(*this);
    // The rows are shown at once so the test can build them with update_dynamic_nodes.
    rows.condition.set(true);
  }
};

TEST(ScrollIntoView, FocusScrollsTheLeastThatShowsTheItem) {
  InputDispatcher input{nullptr, nullptr};
  auto list = make_root<FocusList>(std::make_shared<TreeContext>());
  list->init();
  (void)list->update_dynamic_nodes();
  // The row component's own init places the five rows.
  list->rows.instance()->init();
  input.set_root(list);
  ScrollView& view = list->scroll;
  view.root.width.set(200);
  view.root.height.set(100);
  // 280 px of content in a 100 px view: offsets run from 0 to −180.
  view.content.viewport_height.set(280);
  // Tab from row to row and around the end; the last row is beyond the range's end.
  std::vector<float> offsets;
  for (int step = 0; step < 6; ++step) {
    input.move_focus(true);
    offsets.push_back(view.content.viewport_y.get());
  }
  // a and b fit at 0; c (120–160) needs −60 to end at 100; d needs −120; e needs −180; wrapping to
  // a returns to 0.
  EXPECT_EQ(offsets, (std::vector<float>{0, 0, -60, -120, -180, 0}));
  // Back from a wraps to e at −180; d (180–220) is already fully visible there, so the offset
  // stays; c (120–160) then needs −120.
  input.move_focus(false);
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), -180);
  input.move_focus(false);
  input.move_focus(false);
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), -120) << "row 3 shows at the top";
}

TEST_F(ScrollFixture, NodesAreNumberedAsTheListsExpect) {
  const ItemArray nodes = list->item_array();
  // The host's tree has 30 nodes in all.
  ASSERT_EQ(nodes.size(), 30U);
  // Node 5 is the rows' dynamic node, under node 4.
  EXPECT_EQ(nodes[5].kind, NodeKind::Dynamic);
  EXPECT_EQ(nodes[5].parent, 4U);
  EXPECT_EQ(item_node(*list, &view.content), 1U);
  EXPECT_EQ(item_node(*list, &bar.background), 6U);
  EXPECT_EQ(item_node(*list, &bar.thumb), 8U);
  EXPECT_EQ(item_node(*list, &bar.track), 9U);
  EXPECT_EQ(item_node(*list, &bar.end_arrow), 17U);
  EXPECT_EQ(item_node(*list, &view.horizontal.background), 18U);
  EXPECT_EQ(item_node(*list, &view.horizontal.end_arrow), 29U);
}

TEST_F(ScrollFixture, BarsShowByRangeAndThumbsKeepTheirMinimum) {
  struct Case {
    float content_width;
    float content_height;
    bool vertical_shown;
    float bar_length;
    float thumb_length;
  };
  // Thumb length is view over content times the track, the bar less its 32 px of buttons: 100 /
  // 101 × 68 ≈ 67.3. It never falls below 16. With both bars, a 14 px corner leaves 86, so the
  // track is 54.
  const Case cases[] = {
      {200, 100, false, 100, 0},                 // no range
      {200, 101, true, 100, 100.0F / 101 * 68},  // one pixel taller: nearly the whole track
      {200, 100000, true, 100, 16},              // very long content: the minimum
      {300, 300, true, 86, 100.0F / 300 * 54},   // both bars: a 14 px corner
  };
  for (const Case& c : cases) {
    view.content.viewport_width.set(c.content_width);
    content_height(c.content_height);
    EXPECT_EQ(view.vertical_bar_visible(), c.vertical_shown) << c.content_height;
    // The vertical group clips exactly when its bar is hidden.
    EXPECT_EQ(view.vertical_group.clip.get(), !c.vertical_shown);
    EXPECT_FLOAT_EQ(bar.background.height.get(), c.bar_length) << c.content_height;
    EXPECT_NEAR(bar.thumb.height.get(), c.thumb_length, 1e-3) << c.content_height;
    // The bar sits 14 px from the right edge of the 200 px view.
    EXPECT_FLOAT_EQ(bar.background.x.get(), 186);
  }
  // Always on with nothing to scroll: the thumb rests at the start instead of at no place.
  view.content.viewport_width.set(200);
  content_height(50);
  // Forced on with no range, the thumb sits at y 16 rather than an undefined place.
  view.vertical_bar_policy.set(ScrollBarPolicy::AlwaysOn);
  EXPECT_TRUE(view.vertical_bar_visible());
  EXPECT_FLOAT_EQ(bar.thumb.y.get(), 16);
  // Forced off, even tall content shows no bar.
  view.vertical_bar_policy.set(ScrollBarPolicy::AlwaysOff);
  content_height(500);
  EXPECT_FALSE(view.vertical_bar_visible());
}

TEST_F(ScrollFixture, HiddenBarsTakeNoInput) {
  int scrolled = 0;
  view.scrolled.set_handler([&] { ++scrolled; });
  // Content equal to the view height: no bar, so the wheel at x 193 is rejected.
  content_height(100);
  EXPECT_EQ(input.wheel(193, 50, 0, -10), EventResult::Reject);
  content_height(300);
  // The bar takes the wheel and scrolls 10 px without raising scrolled.
  EXPECT_EQ(input.wheel(193, 50, 0, -10), EventResult::Accept);  // the bar's
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), -10);
  EXPECT_EQ(scrolled, 0);
  // Over the content the wheel scrolls and raises scrolled once.
  EXPECT_EQ(input.wheel(50, 50, 0, -10), EventResult::Accept);  // the content's own
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), -20);
  EXPECT_EQ(scrolled, 1);
}

TEST_F(ScrollFixture, WheelOverTheTrackAddsTheDeltaAsItComes) {
  content_height(300);
  // The track adds the wheel delta as given, even a fraction of a pixel.
  EXPECT_EQ(bar.track.scroll_event.call(ScrollEvent{0, -0.5F}), EventResult::Accept);
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), -0.5F);
  // A near-zero delta is rejected.
  EXPECT_EQ(bar.track.scroll_event.call(ScrollEvent{0, 1e-7F}), EventResult::Reject);
  // A large delta is clamped to the range: 300 − 100 = 200.
  EXPECT_EQ(bar.track.scroll_event.call(ScrollEvent{0, -1000}), EventResult::Accept);
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), -200);
  // A vertical turn over the horizontal bar passes on.
  EXPECT_EQ(view.horizontal.track.scroll_event.call(ScrollEvent{0, -5}), EventResult::Reject);
}

TEST_F(ScrollFixture, DraggingTheTrackPinsAtTheEndsAndReanchorsWhenTheRangeChanges) {
  content_height(300);
  int scrolled = 0;
  view.scrolled.set_handler([&] { ++scrolled; });
  // 100 − 32 − 22.67 = 45.33 px of thumb travel for 200 px of range.
  const float travel = 100 - 32 - 100.0F / 300 * 68;  // bar less buttons less thumb
  input.pointer_pressed(193, 50, PointerButton::Left);
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), 0) << "a press does not page";
  input.pointer_moved(193, 60);
  // 10 px of pointer travel scrolls 200 / 45.33 × 10 ≈ 44.1 px.
  EXPECT_NEAR(view.content.viewport_y.get(), -200 / travel * 10, 1e-3);
  // Far past either end, the offset pins at −200 and at 0.
  input.pointer_moved(193, 900);
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), -200);
  input.pointer_moved(193, -900);
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), 0);
  input.pointer_moved(193, 55);
  const float before = view.content.viewport_y.get();

  // Rows arrive mid-drag: the drag continues from where the pointer is.
  content_height(400);
  input.pointer_moved(193, 55);
  // The same pointer position keeps the same offset once the range changes.
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), before);
  input.pointer_released(193, 55, PointerButton::Left);
  EXPECT_EQ(scrolled, 5);
}

TEST_F(ScrollFixture, ABarTooShortForItsThumbIgnoresDrags) {
  // 32 px of buttons plus the 16 px minimum thumb exceed the 40 px bar.
  view.root.height.set(40);  // bar 40: buttons 32 and a 16 px thumb leave no travel
  content_height(1000);
  input.pointer_pressed(193, 20, PointerButton::Left);
  // With no travel the drag moves nothing.
  input.pointer_moved(193, 30);
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), 0);
  input.pointer_released(193, 30, PointerButton::Left);
}

TEST_F(ScrollFixture, OffsetsStayInsideTheRangeWhenTheContentShrinks) {
  struct Case {
    const char* name;
    float content_width;
    float content_height;
    float view_height;
    float x;
    float y;
  };
  // Each case starts scrolled to x −200, y −900 with 400 × 1,000 content, then changes sizes.
  // Ranges become 150 − 100 = 50, 0 for 60 px content, 1,000 − 400 = 600, and 260 − 200 = 60
  // across, so offsets clamp to those.
  const Case cases[] = {
      {"the content shrinks", 200, 150, 100, 0, -50},
      {"the content is shorter than the view", 200, 60, 100, 0, 0},
      {"the view grows", 200, 1000, 400, 0, -600},
      {"the content narrows", 260, 1000, 100, -60, -900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.root.height.set(100);
    view.content.viewport_width.set(400);
    content_height(1000);
    (void)queue.run_pending();
    view.content.viewport_x.set(-200);  // scrolled to both ends
    view.content.viewport_y.set(-900);
    view.content.viewport_width.set(c.content_width);
    content_height(c.content_height);
    view.root.height.set(c.view_height);
    (void)queue.run_pending();
    EXPECT_FLOAT_EQ(view.content.viewport_x.get(), c.x);
    EXPECT_FLOAT_EQ(view.content.viewport_y.get(), c.y);
  }
}

TEST_F(ScrollFixture, ArrowsStepByTenWithinTheRange) {
  // 115 − 100 leaves a 15 px range.
  content_height(115);
  bar.end_touch.clicked.call();
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), -10);
  // The second step of 10 is clamped to −15.
  bar.end_touch.clicked.call();
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), -15);
  bar.start_touch.clicked.call();
  bar.start_touch.clicked.call();
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), 0);
  // Nothing to scroll (a bar forced on): the content stays put.
  view.vertical_bar_policy.set(ScrollBarPolicy::AlwaysOn);
  // With the bar forced on and nothing to scroll, arrows and the track keep the offset at 0,
  // though the track still accepts the wheel.
  content_height(50);
  bar.end_touch.clicked.call();
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), 0);
  EXPECT_EQ(bar.track.scroll_event.call(ScrollEvent{0, -5}), EventResult::Accept);
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), 0);
}

TEST_F(ScrollFixture, HoverWidensTheThumbAndShowsTheArrows) {
  content_height(300);
  // Idle thumb is 2 px wide at x 8 and the arrows are hidden.
  EXPECT_FLOAT_EQ(bar.thumb.width.get(), 2);
  EXPECT_FLOAT_EQ(bar.thumb.x.get(), 8);
  EXPECT_FLOAT_EQ(bar.start_button.opacity.get(), 0);
  // Hovering the bar widens the thumb to 6 px at x 4 and shows the arrows.
  input.pointer_moved(193, 50);
  EXPECT_FLOAT_EQ(bar.thumb.width.get(), 6);
  EXPECT_FLOAT_EQ(bar.thumb.x.get(), 4);
  EXPECT_FLOAT_EQ(bar.start_button.opacity.get(), 1);
  EXPECT_EQ(bar.background.background.get(), Brush(Color::from_rgb(0x2C2C2C)));

  // Over the down arrow: hovered, then pressed (smaller, idle colour).
  input.pointer_moved(193, 92);
  // The test expects state 2 while hovered and 1 while pressed.
  EXPECT_EQ(ScrollView::button_state(bar.end_touch), 2);
  EXPECT_EQ(bar.end_arrow.colorize.get(), Brush(Color::from_argb(0xC9FFFFFF)));
  input.pointer_pressed(193, 92, PointerButton::Left);
  EXPECT_EQ(ScrollView::button_state(bar.end_touch), 1);
  // The pressed glyph shrinks to 6 × 4.5, keeping the 8 × 6 proportions.
  EXPECT_FLOAT_EQ(bar.end_arrow.width.get(), 6);
  EXPECT_FLOAT_EQ(bar.end_arrow.height.get(), 4.5F);
  EXPECT_EQ(bar.end_arrow.colorize.get(), Brush(Color::from_argb(0x14FFFFFF)));
  // Release over the arrow counts as a click: one 10 px step.
  input.pointer_released(193, 92, PointerButton::Left);
  EXPECT_FLOAT_EQ(view.content.viewport_y.get(), -10);

  // Leaving the view narrows the thumb back to 2 px.
  input.pointer_left();
  EXPECT_FLOAT_EQ(bar.thumb.width.get(), 2);
}

TEST_F(ScrollFixture, ArrowsKeepTheGlyphsProportionsAndShrinkAcrossTheirBar) {
  struct Case {
    const char* name;
    ScrollView::Bar& bar;
    bool pressed;
    ItemRect holder;  // in the 8 x 6 or 6 x 8 button; the image fills it
  };
  // Pressed glyphs shrink to 0.75 of their size and stay centred: (8 − 6) / 2 = 1 and (6 − 4.5) /
  // 2 = 0.75. Across, the 6 × 8 button holds a 4.5 × 6 glyph at (0.75, 1), which pressed becomes 3
  // × 4 at (1.5, 2).
  const Case cases[] = {
      {"vertical", view.vertical, false, {0, 0, 8, 6}},
      {"vertical, pressed", view.vertical, true, {1, 0.75F, 6, 4.5F}},
      {"horizontal", view.horizontal, false, {0.75F, 1, 4.5F, 6}},
      {"horizontal, pressed", view.horizontal, true, {1.5F, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (TouchAreaItem* touch : {&c.bar.start_touch, &c.bar.end_touch}) {
      // Both buttons of the bar take the case's pressed state.
      touch->pressed.set(c.pressed);
    }
    for (const auto& [holder, image] : {std::pair{&c.bar.start_holder, &c.bar.start_arrow},
                                        std::pair{&c.bar.end_holder, &c.bar.end_arrow}}) {
      EXPECT_EQ(
          (ItemRect{holder->x.get(), holder->y.get(), holder->width.get(), holder->height.get()}),
          c.holder);
      EXPECT_FLOAT_EQ(image->width.get(), c.holder.width);
      EXPECT_FLOAT_EQ(image->height.get(), c.holder.height);
    }
  }
}

// A long page: three items straight in the viewport.
class Page final : public ComponentOf<Page> {
 public:
  using ComponentOf::ComponentOf;
  ScrollView scroll;
  TouchAreaItem first;
  TouchAreaItem second;
  TouchAreaItem third;

  // Three items placed straight into the scroll view's content, with no dynamic node.
  static NodeDecl declare_tree() {
    return ScrollView::declare_tree<&Page::scroll>(item<&Page::first>(), item<&Page::second>(),
                                                   item<&Page::third>());
  }
  void init() override {
    scroll.init(*this);
    float y = 0;
    for (TouchAreaItem* area : {&first, &second, &third}) {
      // Items at y 0, 60 and 120, 50 high; the content is 120 + 50 = 170 px.
      area->y.set(y);
      area->width.set(150);
      area->height.set(50);
      y += 60;
    }
    scroll.content.viewport_height.set(170);
  }
};

TEST(ScrollViewChildren, SeveralChildrenArePlacedClippedAndScrolled) {
  FixedAdvanceMeasurer measurer{7, 15};
  InputDispatcher input{&measurer, nullptr};
  auto page = make_root<Page>(std::make_shared<TreeContext>());
  page->init();
  page->scroll.root.width.set(200);
  page->scroll.root.height.set(100);
  input.set_root(page);
  // The children come after the view's own nodes, ahead of the bars.
  EXPECT_EQ(item_node(*page, &page->third), 7U);
  EXPECT_EQ(item_node(*page, &page->scroll.vertical.background), 8U);

  // Which child the pointer finds at y 25, 85 and 135 of the view.
  auto hovered = [&] {
    std::string found;
    for (const float y : {25.0F, 85.0F, 135.0F}) {
      // Moving the pointer sets has_hover on whichever child lies under it.
      input.pointer_moved(50, y);
      found += page->first.has_hover.get()    ? "1"
               : page->second.has_hover.get() ? "2"
               : page->third.has_hover.get()  ? "3"
                                              : "-";
    }
    return found;
  };
  // y 25 hits first (0–50) and 85 hits second (60–110); third starts at 120, outside the 100 px
  // view, so 135 finds nothing.
  EXPECT_EQ(hovered(), "12-");  // the third one lies below the view: clipped away
  EXPECT_EQ(input.wheel(50, 50, 0, -60), EventResult::Accept);
  EXPECT_FLOAT_EQ(page->scroll.content.viewport_y.get(), -60);
  // Scrolled by 60, view y 25 and 85 are content y 85 and 145: second and third; 135 maps past the
  // view.
  EXPECT_EQ(hovered(), "23-");
}

TEST(ScrollViewAnimation, TheThumbThinsOverItsTransition) {
  Ticker ticker;
  auto context = std::make_shared<TreeContext>();
  // With a ticker in the context, property changes animate instead of jumping.
  context->ticker = &ticker;
  auto list = make_root<ScrolledList>(context);
  list->init();
  ScrollView& view = list->scroll;
  view.root.width.set(200);
  view.root.height.set(100);
  view.content.viewport_height.set(300);
  EXPECT_FLOAT_EQ(view.vertical.thumb.width.get(), 2);
  // Hover starts the 2 → 6 px transition, which finishes at 150 ms.
  view.vertical.track.has_hover.set(true);
  EXPECT_FLOAT_EQ(view.vertical.thumb.width.get(), 2);
  ticker.advance_to(std::chrono::milliseconds(75));
  const float halfway = view.vertical.thumb.width.get();
  // Ease-out has covered more than half the 4 px by 75 ms.
  EXPECT_GT(halfway, 4) << "ease-out is past the middle at half time";
  EXPECT_LT(halfway, 6);
  ticker.advance_to(std::chrono::milliseconds(150));
  EXPECT_FLOAT_EQ(view.vertical.thumb.width.get(), 6);
  EXPECT_FALSE(ticker.animating());

  // A pressed arrow shrinks over the same shared ease-out.
  EXPECT_FLOAT_EQ(view.horizontal.end_arrow.height.get(), 6);
  // The press starts at 150 ms, so 225 ms is halfway through its 150 ms transition from 6 to 4 px.
  view.horizontal.end_touch.pressed.set(true);
  EXPECT_FLOAT_EQ(view.horizontal.end_arrow.height.get(), 6);
  ticker.advance_to(std::chrono::milliseconds(225));
  EXPECT_FLOAT_EQ(view.horizontal.end_arrow.height.get(),
                  interpolate(6, 4, quick_ease_out_animation.easing.apply(0.5F)));
  ticker.advance_to(std::chrono::milliseconds(300));
  EXPECT_FLOAT_EQ(view.horizontal.end_arrow.height.get(), 4);
}

}  // namespace
}  // namespace qm::ui
