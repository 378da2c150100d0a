/*
 * Checks the message list in the conversation area through ConversationFixture. It covers row
 * layout and accessibility, hover highlight, wrapped text, live row updates, the building of only
 * visible rows, and where the viewport lands on channel switches and resizes. It also covers
 * in-view reporting, plain-text display of markup, teardown order and heap growth. open(channel,
 * model) switches the channel and the model together, and row(i) and list() return the built
 * instances or null.
 */
#include "client/ui/conversation/message_list.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/testing/conversation_fixture.h"
#include "client/ui/testing/heap_growth.h"
#include "ui/a11y/accessible_tree.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/teardown_trace.h"

namespace qm::client {
namespace {

// The message list's own node: a list.
std::uint32_t list_root() { return ui::node_of<&MessageList::scroll, &ui::ScrollView::root>(); }

// The list's window span at the fixture's default size, from 252 down to 700; the scroll checks
// compare row bottoms against it.
constexpr float kListTop = 252;
constexpr float kListHeight = 448;

class MessageListTest : public testing::ConversationFixture {
 protected:
  // A channel is set before the first render, so later open calls change the model of an already
  // selected channel.
  MessageListTest() {
    window_->channel().channel_id.set("c1");
    render();
  }

  // Zero at the top; scrolling down makes it negative.
  [[nodiscard]] float viewport_y() { return list()->scroll.content.viewport_y.get(); }
  // Counts the rows currently built, not the rows in the model.
  [[nodiscard]] std::size_t rows_built() {
    const ui::InstanceRange range = list()->rows.instance_range();
    return range.end - range.first;
  }
  // Where model row `index` ends, in window coordinates.
  [[nodiscard]] float row_bottom(std::size_t index) {
    const ui::ItemRect rect = window_rect(row(index), 0);
    return rect.y + rect.height;
  }
  // Two hundred downward wheel steps at a point over the list, each rendered so that rows are
  // rebuilt for the new viewport.
  void wheel_to_end() {
    for (int step = 0; step < 200; ++step) {
      input().wheel(600, 400, 0, -120);
      render();
    }
  }
};

TEST_F(MessageListTest, RowShowsFaceAuthorPillTimeAndText) {
  struct Case {
    bool mine;
    std::uint32_t avatar;
    std::uint32_t author;
  };
  // Each case pairs whether the message is the user's own with the avatar colour and the author
  // colour expected for it.
  for (const Case c : {Case{false, 0x4B5574, 0xF5F2FF}, Case{true, 0x7956BD, 0xC8ADFF}}) {
    open(c.mine ? "mine" : "theirs",
         make_row_model<MessageEntry>({{"anna", "hello there", "09:41", c.mine}}));
    const std::shared_ptr<MessageRow> r = row(0);
    // The row is 704 wide and 59 px taller than its text.
    EXPECT_EQ(window_rect(r, 0), (ui::ItemRect{320, 252, 704, r->text_height.get() + 59}));
    EXPECT_EQ(window_rect(r, 1), (ui::ItemRect{332, 264, 38, 38}));
    const QImage image = frame();
    EXPECT_TRUE(near(pixel(image, 337, 294), c.avatar)) << c.mine;
    EXPECT_TRUE(near(pixel(image, 344, 278), 0xF7F0FF)) << "left eye";
    EXPECT_EQ(r->author.color.get(), ui::Brush(ui::Color::from_rgb(c.author)));
    const ui::ItemRect author = r->item_rect(ui::node_of<&MessageRow::author>());
    // The header gap is 8 px. The pill is 24 wide, so with the pill the time moves right by 24 + 8
    // = 32.
    const float after_author = author.x + author.width + 8;
    if (c.mine) {
      const std::shared_ptr<MessageRowHeader> pill = r->badge.instance();
      ASSERT_TRUE(pill);
      EXPECT_EQ(pill->item_rect(0), (ui::ItemRect{after_author, 0, 24, 15}));
      EXPECT_EQ(
          pill->item_a11y_text(ui::node_of<&MessageRowHeader::label>(), ui::A11yTextKind::Label),
          "ТЫ");
      EXPECT_EQ(pill->item_role(ui::node_of<&MessageRowHeader::label>()), ui::ItemRole::Text);
      EXPECT_EQ(r->item_rect(ui::node_of<&MessageRow::time>()).x, after_author + 32);
    } else {
      EXPECT_FALSE(r->badge.instance());
      EXPECT_EQ(r->item_rect(ui::node_of<&MessageRow::time>()).x, after_author);
    }
    // Of the row's first 14 nodes, only the text, the author and the time report the Text role.
    for (std::uint32_t node = 0; node < 14; ++node) {
      const bool text = node == ui::node_of<&MessageRow::text>() ||
                        node == ui::node_of<&MessageRow::author>() ||
                        node == ui::node_of<&MessageRow::time>();
      EXPECT_EQ(r->item_role(node), text ? ui::ItemRole::Text : ui::ItemRole::None) << node;
    }
    EXPECT_EQ(r->item_a11y_text(ui::node_of<&MessageRow::text>(), ui::A11yTextKind::Label),
              "hello there");
    EXPECT_EQ(r->item_a11y_text(ui::node_of<&MessageRow::author>(), ui::A11yTextKind::Label),
              "anna");
    EXPECT_EQ(r->item_a11y_text(ui::node_of<&MessageRow::time>(), ui::A11yTextKind::Label),
              "09:41");
    EXPECT_EQ(r->item_a11y_text(ui::node_of<&MessageRow::column_filler>(), ui::A11yTextKind::Label),
              std::nullopt);
  }
  EXPECT_EQ(list()->item_role(list_root()), ui::ItemRole::List);
  EXPECT_EQ(list()->item_a11y_text(list_root(), ui::A11yTextKind::Orientation), "vertical");
}

TEST_F(MessageListTest, HighlightUnderThePointer) {
  open("c1", numbered(3));
  EXPECT_TRUE(near(pixel(frame(), 326, 292), 0x1D1B29));
  // The highlight shows while the pointer is over the first row and goes when the pointer leaves
  // it.
  input().pointer_moved(326, 292);
  EXPECT_TRUE(near(pixel(frame(), 326, 292), 0x272232));
  input().pointer_moved(326, 760);
  EXPECT_TRUE(near(pixel(frame(), 326, 292), 0x1D1B29));
}

TEST_F(MessageListTest, WrappedTextMakesATallerRowAndTheNextFollowsIt) {
  const std::string long_text(60, 'w');
  std::string words;
  // Ninety five-character words make 450 characters, which wrap to three lines or more.
  for (int i = 0; i < 90; ++i) {
    words += "word ";
  }
  open("c1", make_row_model<MessageEntry>({{"anna", "one line", "10:00", false},
                                           {"anna", words, "10:01", false},
                                           {"anna", "after", "10:02", false}}));
  const float line = row(0)->text_height.get();
  const std::shared_ptr<MessageRow> tall = row(1);
  EXPECT_GE(tall->text_height.get(), 3 * line - 1) << "three lines or more";
  EXPECT_EQ(tall->item_rect(0).height, tall->text_height.get() + 59);
  EXPECT_EQ(tall->item_rect(0).height,
            tall->item_rect(ui::node_of<&MessageRow::text>()).height + 59);
  // Each row starts exactly where the row before it ends, including after the tall one.
  EXPECT_EQ(window_rect(row(2), 0).y, row_bottom(1));
  EXPECT_EQ(window_rect(row(1), 0).y, row_bottom(0));
}

TEST_F(MessageListTest, HeaderLineOnALiveRow) {
  const auto model = std::make_shared<ui::VectorModel<MessageEntry>>(
      std::vector<MessageEntry>{{"anna", "hi", "10:00", false},
                                {std::string(200, 'n'), "hi", "10:00", false},
                                {"anna", "hi", "", false}});
  open("c1", model);
  const std::shared_ptr<MessageRow> r = row(0);
  const float time_x = r->item_rect(ui::node_of<&MessageRow::time>()).x;

  // The pill comes and goes on the same row; the time makes room for it and takes it back.
  model->set_row_data(0, {"anna", "hi", "10:00", true});
  render();
  EXPECT_EQ(row(0), r);
  EXPECT_TRUE(r->badge.instance());
  EXPECT_EQ(r->item_rect(ui::node_of<&MessageRow::time>()).x, time_x + 32);
  model->set_row_data(0, {"anna", "hi", "10:00", false});
  render();
  EXPECT_FALSE(r->badge.instance());
  EXPECT_EQ(r->item_rect(ui::node_of<&MessageRow::time>()).x, time_x);

  // A long author is cut within its cell; the header line keeps its width.
  const std::shared_ptr<MessageRow> long_author = row(1);
  const ui::ItemRect author = long_author->item_rect(ui::node_of<&MessageRow::author>());
  EXPECT_EQ(long_author->author.overflow.get(), ui::TextOverflow::Elide);
  // The elided author stays within the row's column and is narrower than its full measured width.
  EXPECT_LE(author.x + author.width, long_author->column.width.get());
  EXPECT_LT(author.width, measurer_.line_width(long_author->author.style(), std::string(200, 'n')));

  // An empty time leaves an empty cell and moves nothing.
  const std::shared_ptr<MessageRow> no_time = row(2);
  // An empty time keeps its x and gets zero width, and the row keeps the same height.
  EXPECT_EQ(no_time->item_rect(ui::node_of<&MessageRow::time>()).x, time_x);
  EXPECT_EQ(no_time->item_rect(ui::node_of<&MessageRow::time>()).width, 0);
  EXPECT_EQ(no_time->item_rect(0).height, r->item_rect(0).height);

  // An equal entry notifies nobody.
  int evaluations = 0;
  // The binding counts its evaluations. Writing an equal entry must not invalidate it, so reading
  // it again leaves the count at 1.
  ui::Property<std::size_t> probe;
  probe.set_binding([&] {
    ++evaluations;
    return r->data.get().text.size();
  });
  (void)probe.get();
  model->set_row_data(0, {"anna", "hi", "10:00", false});
  render();
  (void)probe.get();
  EXPECT_EQ(evaluations, 1);
}

TEST_F(MessageListTest, OnlyTheVisibleRowsAreBuilt) {
  open("c1", numbered(100));
  EXPECT_EQ(viewport_y(), 0) << "messages that arrive in the open channel start at the top";
  // The list's estimated row length drives both how many rows are built and the content height.
  const float estimate = list()->rows.row_length_estimate();
  ASSERT_GT(estimate, 0);
  // Rows needed to cover the list: with an estimate of 60, for example, ceil(448 / 60) = 8, so 8
  // to 10 rows may be built.
  const auto covering = static_cast<std::size_t>(std::ceil(kListHeight / estimate));
  EXPECT_GE(rows_built(), covering);
  EXPECT_LE(rows_built(), covering + 2);
  // The content height is the estimate times the model's row count, not a sum of measured rows.
  EXPECT_FLOAT_EQ(list()->scroll.content.viewport_height.get(), 100 * estimate);

  wheel_to_end();
  ASSERT_TRUE(row(99));
  // At the end the last row's bottom meets the list's bottom edge, and still no more rows are
  // built.
  EXPECT_NEAR(row_bottom(99), kListTop + kListHeight, 1);
  EXPECT_LE(rows_built(), covering + 2);

  // Scrolled to the end, a shorter model leaves no gap under its last row.
  open("c1", numbered(60));
  ASSERT_TRUE(row(59));
  EXPECT_NEAR(row_bottom(59), kListTop + kListHeight, 1);

  // An empty model removes the list entirely.
  open("c1", numbered(0));
  EXPECT_FALSE(list());
}

TEST_F(MessageListTest, ChannelSwitchOpensAtTheNewestMessage) {
  open("c1", numbered(100));
  wheel_to_end();
  // Thirty steps back up leave the viewport away from both ends.
  for (int step = 0; step < 30; ++step) {
    input().wheel(600, 400, 0, 120);
    render();
  }
  const float kept = viewport_y();
  ASSERT_LT(kept, 0);

  // Another snapshot of the same channel stays where the reader is.
  open("c1", numbered(101));
  // The same channel keeps the scroll position, to within one row estimate, even though a row was
  // added.
  EXPECT_NEAR(viewport_y(), kept, list()->rows.row_length_estimate());

  // A different channel opens scrolled to its last row.
  open("c2", numbered(100));
  ASSERT_TRUE(row(99));
  EXPECT_NEAR(row_bottom(99), kListTop + kListHeight, 1);

  // Also when the switch builds the list: through an empty channel and back.
  open("c3", numbered(0));
  // Switching back from an empty channel rebuilds the list and still opens at the last row.
  EXPECT_FALSE(list());
  open("c1", numbered(101));
  ASSERT_TRUE(row(100));
  EXPECT_NEAR(row_bottom(100), kListTop + kListHeight, 1);

  // The empty channel's first messages start at the top.
  open("c3", numbered(0));
  // A channel that was empty gets its first messages at the top, not at the end.
  open("c3", numbered(100));
  EXPECT_EQ(viewport_y(), 0);
  EXPECT_TRUE(row(0));
}

TEST_F(MessageListTest, AResizeKeepsTheNewestMessageInViewOnlyWhereItWas) {
  // The list's bottom edge in window coordinates, which moves when the window is resized.
  const auto list_bottom = [this] {
    const ui::ItemRect rect = window_rect(list(), 0);
    return rect.y + rect.height;
  };
  open("c1", numbered(100));
  wheel_to_end();
  ASSERT_NEAR(row_bottom(99), kListTop + kListHeight, 1);

  // To the smallest window and back: the newest message stays at the bottom.
  for (const auto& [width, height] : {std::pair{700, 640}, std::pair{1280, 800}}) {
    // Pinned to the end, the last row follows the list's bottom through each resize.
    SCOPED_TRACE(width);
    resize(width, height);
    render();
    ASSERT_TRUE(row(99));
    EXPECT_NEAR(row_bottom(99), list_bottom(), 1);
  }

  // Scrolled up, the offset from the top holds through both.
  for (int step = 0; step < 5; ++step) {
    input().wheel(600, 400, 0, 120);
    render();
  }
  // Once scrolled away from the end, resizing keeps the exact offset from the top instead of
  // keeping the last row in view.
  const float kept = viewport_y();
  for (const auto& [width, height] : {std::pair{700, 640}, std::pair{1280, 800}}) {
    SCOPED_TRACE(width);
    resize(width, height);
    render();
    EXPECT_FLOAT_EQ(viewport_y(), kept);
  }
}

TEST_F(MessageListTest, RowsScrolledOutOfTheListAreNotInView) {
  open("c1", numbered(100));
  for (int step = 0; step < 7; ++step) {
    input().wheel(600, 400, 0, -120);
    render();
  }
  // A screen reader is told which built rows lie out of view: scrolled above the list or
  // still below its lower edge.
  int out_of_view = 0;
  // Each built row's text and author count as in view when they overlap the open span from 252 to
  // 700.
  const ui::InstanceRange range = list()->rows.instance_range();
  for (std::size_t i = range.first; i < range.end; ++i) {
    for (const std::uint32_t node :
         {ui::node_of<&MessageRow::text>(), ui::node_of<&MessageRow::author>()}) {
      const ui::ItemRect rect = window_rect(row(i), node);
      const bool inside = rect.y + rect.height > kListTop && rect.y < kListTop + kListHeight;
      EXPECT_EQ(ui::item_in_view(row(i), node), inside) << i << " " << node << " at " << rect.y;
      out_of_view += inside ? 0 : 1;
    }
  }
  // Seven steps down leave some built rows only partly covered by the viewport, so at least one
  // node must be reported as out of view.
  EXPECT_GT(out_of_view, 0) << "the scroll left no built row out of view";
}

TEST_F(MessageListTest, MarkupIsShownAsItsCharacters) {
  const std::string markup = "<b>жирный</b> <img src=x>";
  open("c1", make_row_model<MessageEntry>({{"<i>anna</i>", markup, "10:00", false}}));
  const std::shared_ptr<MessageRow> r = row(0);
  EXPECT_EQ(r->text.text.get(), markup);
  EXPECT_EQ(r->item_a11y_text(ui::node_of<&MessageRow::text>(), ui::A11yTextKind::Label), markup);
  EXPECT_EQ(r->author.text.get(), "<i>anna</i>");

  // The painted line is as wide as the plain string measures.
  const QImage image = frame();
  const ui::ItemRect text = window_rect(r, ui::node_of<&MessageRow::text>());
  // For each column of the text rect, the first pixel that differs from the background marks ink;
  // left keeps the first such column and right keeps the last, and the break moves on to the next
  // column.
  int left = -1;
  int right = -1;
  for (int x = static_cast<int>(text.x); x < static_cast<int>(text.x + text.width); ++x) {
    for (int y = static_cast<int>(text.y); y < static_cast<int>(text.y + text.height); ++y) {
      if (!near(pixel(image, x, y), 0x1D1B29, 24)) {
        left = left < 0 ? x : left;
        right = x;
        break;
      }
    }
  }
  // The inked width matches the measured width of the raw string within 3 px, so the tags were
  // drawn as characters.
  const float plain = measurer_.line_width(r->text.style(), markup);
  EXPECT_NEAR(static_cast<float>(right - left + 1), plain, 3);
}

TEST_F(MessageListTest, EmptiedModelTearsTheListDownRowsInOrder) {
  // Three rows, each with its pill, so the teardown also covers the pill inside every row.
  open("c1", numbered(3, true));
  const std::weak_ptr<MessageRow> first = row(0);
  const std::weak_ptr<MessageRowHeader> pill = row(0)->badge.instance();
  ui::TeardownTrace trace;
  context_->teardown_trace = &trace;
  // Emptying the model removes both the start marker and the list.
  open("c1", numbered(0));
  context_->teardown_trace = nullptr;

  // Each component in the trace is followed by three link lines, self, parent and shared, at its
  // own indent.
  const auto links = [](std::vector<std::string>& lines, const std::string& indent,
                        const std::string& name) {
    for (const char* link : {" self", " parent", " shared"}) {
      lines.push_back(indent + name + link);
    }
  };
  // The marker is fully released first; then the list unregisters, its rows go in order with each
  // pill released before its row's links, and the list's own links come last.
  std::vector<std::string> expected{"ChatStartMarker unregister"};
  links(expected, "", "ChatStartMarker");
  expected.push_back("MessageList unregister");
  // Rows first to last, each with its pill inside it.
  for (int r = 0; r < 3; ++r) {
    expected.push_back("  MessageRow unregister");
    expected.push_back("    MessageRowHeader unregister");
    links(expected, "    ", "MessageRowHeader");
    links(expected, "  ", "MessageRow");
  }
  links(expected, "", "MessageList");
  EXPECT_EQ(trace.lines(), expected);
  // After teardown neither the first row nor its pill is still alive.
  EXPECT_FALSE(first.lock());
  EXPECT_FALSE(pill.lock());
}

TEST_F(MessageListTest, SwitchingBetweenAnEmptyAndAFullChannelLeavesTheHeapFlat) {
  // The full model is built once and reused, so the cycles measure switching rather than building
  // models.
  const RowModel<MessageEntry> full = numbered(100);
  const auto cycle = [&] {
    open("quiet", numbered(0));
    open("busy", full);
  };
  // Growth over the measured cycles must stay under 16 KiB.
  const std::ptrdiff_t grown = testing::heap_growth(20, 200, cycle);
  EXPECT_LT(grown, 16 * 1024);
}

}  // namespace
}  // namespace qm::client
