/*
 * Renders a long chat-style list in a window and checks, through snapshots, that a Repeater inside
 * a ScrollView creates only the rows near the view, places them edge to edge and keeps them steady
 * while their heights are estimated and then measured. Each ChatRow measures its wrapped text for
 * its height and paints a colour chosen by its index, so a pixel probe at the left edge tells
 * which row is drawn. The fixture wires one TreeContext to the window's queue, ticker and
 * measurer, fills a model of 10,000 messages and renders once before each test. A global live-row
 * count ties the number of ChatRow objects to the repeater's instantiated range and must be zero
 * once the list is gone.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/anim/ticker.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/component.h"
#include "ui/model/repeater.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"
#include "ui/widgets/scroll_view.h"

namespace qm::ui {
namespace {

constexpr Color kBackground = Color::from_rgb(0x111019);
// Neighbouring rows differ, so a probe tells which row it hit.
constexpr Color kRowColours[] = {Color::from_rgb(0x252131), Color::from_rgb(0x3A2F5C),
                                 Color::from_rgb(0x1F4D3A)};
constexpr float kPadding = 6;
// Counts live ChatRow objects; the constructor and destructor keep it, SetUp zeroes it and
// TearDown expects it back at zero.
int g_rows_alive = 0;

// Three colours repeating means rows r and r+1 always differ.
Color colour_of(std::size_t row) { return kRowColours[row % 3]; }

// A message of `lines` lines, the longer ones wrapping at the row's width.
std::string message(std::size_t row, int lines) {
  std::string text;
  for (int line = 0; line < lines; ++line) {
    text += (line > 0 ? "\n" : "") + std::string("Сообщение ") + std::to_string(row);
    if (line % 4 == 3) {
      text +=
          " — длинная строка, которая не помещается в одну строку списка и переносится "
          "на следующую, потому что ширина списка ограничена девятьюстами пикселями окна";
    }
  }
  return text;
}

class ChatRow final : public RowComponent<ChatRow, std::string> {
 public:
  explicit ChatRow(ComponentLinks links) : RowComponent(std::move(links)) { ++g_rows_alive; }
  ~ChatRow() override { --g_rows_alive; }

  RectangleItem card;
  TextItem text;

  static NodeDecl declare_tree() { return item<&ChatRow::card>(item<&ChatRow::text>()); }

  void init() override;

  // Width is left to the list; height is the wrapped text's height at the text's current width
  // plus the padding above and below, so text of height h gives a row of h + 12.
  SizeLimits size_limits(Orientation orientation) const override {
    if (orientation == Orientation::Horizontal) {
      return kUnconstrainedLimits;
    }
    const SizeLimits lines = text_limits(*context().measurer, text.style(), text.text.get(),
                                         Orientation::Vertical, text.width.get(), 0);
    return fixed_limits(lines.preferred + 2 * kPadding);
  }
};

class ChatList final : public ComponentOf<ChatList> {
 public:
  using ComponentOf::ComponentOf;
  WindowItem window;
  ScrollView scroll;
  // The repeater places its rows into the scroll view's content.
  Repeater<ChatRow> rows{scroll.content};

  static NodeDecl declare_tree() {
    return item<&ChatList::window>(
        ScrollView::declare_tree<&ChatList::scroll>(dynamic<&ChatList::rows>()));
  }
  static constexpr auto dynamic_parts() { return DynamicParts<&ChatList::rows>{}; }

  // The scroll view takes the window's size through bindings, so resizing the window resizes the
  // list.
  void init() override {
    window.background.set(kBackground);
    scroll.init(*this);
    scroll.root.width.set_binding([this] { return window.width.get(); });
    scroll.root.height.set_binding([this] { return window.height.get(); });
  }
};

void ChatRow::init() {
  // list_position and list_length come from the repeater; the card only follows them.
  card.y.set_binding([this] { return list_position.get(); });
  // Width is read from the enclosing ChatList's scroll root.
  card.width.set_binding([this] {
    return from_parent<ChatList>([](ChatList& l) { return l.scroll.root.width.get(); });
  });
  card.height.set_binding([this] { return list_length.get(); });
  card.background.set_binding(
      [this] { return Brush(colour_of(static_cast<std::size_t>(index.get()))); });
  // Text is inset 12 on the left and, through the width binding, 12 on the right, with 6 above and
  // below, matching the 2 * kPadding that size_limits adds.
  text.x.set(2 * kPadding);
  text.y.set(kPadding);
  text.width.set_binding([this] { return card.width.get() - 4 * kPadding; });
  text.height.set_binding([this] { return card.height.get() - 2 * kPadding; });
  text.font_size.set(13);
  text.wrap.set(TextWrap::WordWrap);
  text.color.set(Color::from_rgb(0xFFFFFF));
  // Text follows the row's model data, which is how set_row_data in the test reaches the row's
  // measured height.
  text.text.set_binding([this] { return data.get(); });
}

// Converts a snapshot pixel, alpha included, into the library's Color so it compares directly with
// the row colours.
Color pixel(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return Color{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
               static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}

// 10,000 messages of 1 to 12 lines in a 900 x 700 window.
struct ListWindowFixture : ::testing::Test {
  static constexpr std::size_t kRows = 10'000;
  static constexpr int kHeight = 700;

  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  std::shared_ptr<Window> window = *Window::create(WindowServices{queue, ticker, measurer, {}, {}});
  // Declared after window, so window is already built when this lambda stores it; every node of
  // the list shares this one context.
  std::shared_ptr<TreeContext> context = [this] {
    auto c = std::make_shared<TreeContext>();
    c->step_queue = &queue;
    c->ticker = &ticker;
    c->measurer = &measurer;
    c->window = window;
    return c;
  }();
  std::shared_ptr<VectorModel<std::string>> model = [] {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < kRows; ++i) {
      // Line counts cycle through 1 to 12 in steps of 7: row 1 gets 8 lines, row 2 gets 3.
      rows.push_back(message(i, 1 + static_cast<int>((i * 7) % 12)));
    }
    return std::make_shared<VectorModel<std::string>>(std::move(rows));
  }();
  std::shared_ptr<ChatList> list = make_root<ChatList>(context);
  FlickableItem& content = list->scroll.content;

  // Order: counter reset, list bindings, model, window size, root, then one render that
  // instantiates the first rows.
  void SetUp() override {
    g_rows_alive = 0;
    list->init();
    list->rows.model.set(model);
    window->resize(900, kHeight);
    window->set_root(list);
    (void)window->render_now();
  }
  // Dropping the list has to take every row with it; a non-zero count means some row outlived it.
  void TearDown() override {
    list.reset();
    EXPECT_EQ(g_rows_alive, 0);
  }

  std::shared_ptr<ChatRow> row(std::size_t r) { return list->rows.row_instance(r); }
  // viewport_y is 0 or negative as the content scrolls up, so adding it turns a row's content
  // position into its position in the window.
  float top_of(std::size_t r) { return row(r)->list_position.get() + content.viewport_y.get(); }
  float bottom_of(std::size_t r) { return top_of(r) + row(r)->list_length.get(); }
  // The rows that show at least one pixel.
  std::size_t visible_rows() {
    // Only instantiated rows have a position to check, so rows outside the range are not counted.
    const InstanceRange range = list->instance_range(0);
    std::size_t count = 0;
    for (std::size_t r = range.first; r < range.end; ++r) {
      count += bottom_of(r) > 0 && top_of(r) < kHeight ? 1 : 0;
    }
    return count;
  }
  // Every instantiated row on screen shows its own colour at its left edge, rows touch, and
  // no more rows live than are visible plus the overscan.
  void expect_drawn(const std::string& where) {
    SCOPED_TRACE(where);
    const QImage image = window->snapshot();
    const InstanceRange range = list->instance_range(0);
    // Each instantiated row is one live ChatRow; any extra would be a row left alive outside the
    // range.
    EXPECT_EQ(static_cast<std::size_t>(g_rows_alive), range.end - range.first);
    // Overscan allows kListOverscanRows extra rows on each side of those visible.
    EXPECT_LE(range.end - range.first, visible_rows() + 2 * kListOverscanRows);
    for (std::size_t r = range.first; r < range.end; ++r) {
      if (r + 1 < range.end) {
        // The 0.05 tolerance absorbs float rounding in positions summed over many rows.
        EXPECT_NEAR(bottom_of(r), top_of(r + 1), 0.05F);
      }
      const float shown_top = std::max(top_of(r), 0.0F);
      const float shown_bottom = std::min(bottom_of(r), float{kHeight});
      // Probes midway through the visible part at x 3, inside the card; slivers of 2 pixels or
      // less are skipped, since a probe there could hit the neighbour.
      const int y = static_cast<int>(std::floor((shown_top + shown_bottom) / 2));
      if (shown_bottom - shown_top > 2) {
        EXPECT_EQ(pixel(image, 3, y), colour_of(r)) << "row " << r << " at " << y;
      }
    }
  }
};

TEST_F(ListWindowFixture, JumpsShowRowsWhereTheyAreMeasuredAndTheEndLeavesNoGap) {
  EXPECT_FLOAT_EQ(top_of(0), 0);
  expect_drawn("first frame");

  // A jump to where the estimate puts a row: that row shows at the top of the view.
  for (const std::size_t target : {3'217U, 7'777U, 555U}) {
    // The estimate is read fresh for each jump, since measuring rows changes it.
    const float estimate = list->rows.row_length_estimate();
    // Puts the viewport where target rows of estimated length would end, e.g. 3,217 rows at an
    // estimate of 50 gives -160,850; the list must show row 3,217 at the top there.
    content.viewport_y.set(-static_cast<float>(target) * estimate);
    (void)window->render_now();
    EXPECT_NEAR(top_of(target), 0, 0.05F) << target;
    expect_drawn("jump to " + std::to_string(target));
  }

  // A row above the top grows by a line: what shows stays where it was.
  const std::size_t above = list->instance_range(0).first;
  ASSERT_LT(top_of(above), 0);
  const std::size_t first_visible = above + 1;
  const float before = top_of(first_visible);
  const QImage still = window->snapshot();
  // Grows the row above by one line; nothing below may move, which the samples every 37 pixels
  // compare.
  model->set_row_data(above, *model->row_data(above) + "\nещё строка");
  (void)window->render_now();
  EXPECT_NEAR(top_of(first_visible), before, 0.05F);
  const QImage after = window->snapshot();
  for (int y = std::max(0, static_cast<int>(before) + 1); y < kHeight; y += 37) {
    EXPECT_EQ(pixel(after, 3, y), pixel(still, 3, y)) << y;
  }

  // The bar dragged to its end, twice (the first drag moves the estimate): the last row
  // ends at the bottom.
  for (int drag = 0; drag < 2; ++drag) {
    // viewport_height is the content's estimated full length, so this is the scroll end; the first
    // render measures the last rows and moves that end, and the second drag reaches it.
    content.viewport_y.set(-(content.viewport_height.get() - kHeight));
    (void)window->render_now();
  }
  EXPECT_NEAR(bottom_of(kRows - 1), kHeight, 0.05F);
  // The bottom pixel row shows the last row's colour, so no background band is left below it.
  EXPECT_EQ(pixel(window->snapshot(), 3, kHeight - 1), colour_of(kRows - 1));
  expect_drawn("end");
}

TEST_F(ListWindowFixture, WheelingThroughKeepsOnlyTheVisibleRows) {
  std::size_t most = 0;
  // 300 wheel turns of -3,000 each; after every render the live rows must match the instantiated
  // range and stay within visible plus overscan.
  for (int step = 0; step < 300; ++step) {
    (void)window->input().wheel(400, 300, 0, -3'000);
    (void)window->render_now();
    const InstanceRange range = list->instance_range(0);
    EXPECT_EQ(static_cast<std::size_t>(g_rows_alive), range.end - range.first);
    EXPECT_LE(range.end - range.first, visible_rows() + 2 * kListOverscanRows) << step;
    most = std::max(most, range.end - range.first);
    EXPECT_LE(content.viewport_y.get(), 0);
    // The viewport never passes either end, the top at 0 or the bottom at the content length less
    // the window.
    EXPECT_GE(content.viewport_y.get(), -(content.viewport_height.get() - kHeight) - 0.05F);
  }
  // Under 40 instances at once over the whole run.
  EXPECT_LT(most, 40U);
  expect_drawn("after the wheel");
}

}  // namespace
}  // namespace qm::ui
