/*
 * Exercises the repeater that keeps one row component per model row, and its list-view mode that
 * builds only the rows near the visible part of a flickable. Row's constructor, destructor, label
 * binding and init update the global counters, so tests can count builds, live instances and
 * binding reruns. The fixtures reset those counters in SetUp, and TearDown checks that every row
 * died with the list. Each test drives the repeater through update_dynamic_nodes: a true result
 * comes with rows being built or dropped, and false with a pass that only rebinds or does nothing.
 */
#include "ui/model/repeater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "expect_fatal.h"
#include "ui/model/conditional.h"
#include "ui/model/families.h"
#include "ui/model/refresh.h"
#include "ui/property/change_tracker.h"
#include "ui/property/event_step.h"

namespace qm::ui {
namespace {

// Shared tallies written by Row: constructions ever made, rows still alive, label binding
// evaluations, and the data each row's init found.
struct Counters {
  int built = 0;
  int alive = 0;
  int label_evaluations = 0;
  std::vector<std::string> init_saw;
};
// Global because the repeater, not the test, constructs the rows; RepeaterFixture::SetUp clears it
// before each test.
Counters g_counters;

class Mark final : public TextComponent<Mark> {
 public:
  using TextComponent::TextComponent;
};

// Row component over string data whose label and conditional mark are both bound to that data.
class Row final : public RowComponent<Row, std::string> {
 public:
  explicit Row(ComponentLinks links) : RowComponent(std::move(links)) {
    ++g_counters.built;
    ++g_counters.alive;
    // The binding counts each evaluation, so tests can tell a rebound row (one more evaluation)
    // from an untouched one.
    label.text.set_binding([this] {
      ++g_counters.label_evaluations;
      return data.get();
    });
    // The mark exists only while the data is non-empty; clearing a row's data makes the next
    // update drop the mark's instance.
    mark.condition.set_binding([this] { return !data.get().empty(); });
  }
  ~Row() override { --g_counters.alive; }

  // Read untracked so init adds no dependency; the recorded value proves the data is bound before
  // init runs.
  void init() override { g_counters.init_saw.push_back(data.get_untracked()); }

  EmptyItem root;
  TextItem label;
  Conditional<Mark> mark;

  static NodeDecl declare_tree() {
    // The mark is declared dynamic, so it has its own instance inside each row.
    return item<&Row::root>(accessible_item<&Row::label>(), dynamic<&Row::mark>());
  }
  static constexpr auto dynamic_parts() { return DynamicParts<&Row::mark>{}; }
};

// List component whose only dynamic node is rows, so dynamic index 0 in instance_range and
// instance_at always means the repeater.
class List final : public ComponentOf<List> {
 public:
  using ComponentOf::ComponentOf;

  EmptyItem root;
  RectangleItem header;
  Repeater<Row> rows;

  static NodeDecl declare_tree() {
    // The static header comes before the repeater in the tree.
    return item<&List::root>(item<&List::header>(), dynamic<&List::rows>());
  }
  static constexpr auto dynamic_parts() { return DynamicParts<&List::rows>{}; }
};

// A model whose count runs ahead of its data, as when it shrinks between the two reads.
class ShortModel final : public ListModel<std::string> {
 private:
  // Reports three rows while data_at has only two, so row 2 gets no data.
  std::size_t count_rows() const override { return 3; }
  std::optional<std::string> data_at(std::size_t row) const override {
    // Row 2 returns nullopt, which the repeater turns into a default string (an empty label).
    if (row >= 2) {
      return std::nullopt;
    }
    return "row" + std::to_string(row);
  }
};

// A model of any length that holds no rows: every row reads as `value`.
template <class Data>
class CountOnlyModel final : public ListModel<Data> {
 public:
  // Holds a count and one value, so a model can claim more rows than kMaxRepeatedRows without
  // storing them.
  CountOnlyModel(std::size_t rows, Data value) : rows_(rows), value_(std::move(value)) {}

 private:
  std::size_t count_rows() const override { return rows_; }
  std::optional<Data> data_at(std::size_t) const override { return value_; }

  std::size_t rows_;
  Data value_;
};

// The message expected on stderr when a model has kMaxRepeatedRows + 1 rows.
constexpr char kTooManyRows[] = "A repeater's model has 1048577 rows: too many to instantiate\n";

// Gives one-letter rows that cycle through the alphabet: letters(3) is a, b, c, and row 27 would
// be b.
std::vector<std::string> letters(std::size_t count) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < count; ++i) {
    rows.push_back(std::string(1, static_cast<char>('a' + i % 26)));
  }
  return rows;
}

struct RepeaterFixture : ::testing::Test {
  // Fresh counters per test; list and model are new members for each test as well.
  void SetUp() override { g_counters = {}; }
  void TearDown() override {
    // The list goes first so its rows are destroyed before alive is checked.
    list.reset();
    EXPECT_EQ(g_counters.alive, 0);
  }

  std::string label(std::size_t row) {
    const auto instance = list->rows.row_instance(row);
    return instance ? instance->label.text.get() : "<none>";
  }

  std::shared_ptr<List> list = make_root<List>(std::make_shared<TreeContext>());
  std::shared_ptr<VectorModel<std::string>> model =
      std::make_shared<VectorModel<std::string>>(letters(3));
};

TEST_F(RepeaterFixture, RowsAreReusedAndOnlyChangedRowsRebound) {
  list->rows.model.set(model);
  EXPECT_TRUE(list->update_dynamic_nodes());
  EXPECT_EQ(g_counters.built, 3);
  EXPECT_EQ(list->instance_range(0), (InstanceRange{0, 3}));
  EXPECT_EQ(list->instance_at(0, 2).lock()->row_index(), 2U);
  EXPECT_EQ(label(0) + label(1) + label(2), "abc");
  EXPECT_EQ(g_counters.label_evaluations, 3);
  // A new row has its data before its one-time set-up runs.
  EXPECT_EQ(g_counters.init_saw, (std::vector<std::string>{"a", "b", "c"}));

  // A pass with nothing changed reports false.
  EXPECT_FALSE(list->update_dynamic_nodes());
  model->set_row_data(1, "B");
  EXPECT_FALSE(list->update_dynamic_nodes());  // rebound in place, nothing created
  EXPECT_EQ(label(0) + label(1) + label(2), "aBc");
  EXPECT_EQ(g_counters.built, 3);
  // Three evaluations from the first build plus one for the changed row 1.
  EXPECT_EQ(g_counters.label_evaluations, 4);  // only the changed row

  model->set_row_data(1, "");  // the row's own conditional part goes
  EXPECT_TRUE(list->update_dynamic_nodes());
  EXPECT_TRUE(list->rows.row_instance(1)->mark.instance() == nullptr);

  // Inserting at 0 builds one row and shifts the rest: a, "", c move to indices 1, 2, 3.
  model->insert(0, "z");
  EXPECT_TRUE(list->update_dynamic_nodes());
  EXPECT_EQ(g_counters.built, 4);
  EXPECT_EQ(label(0) + label(1) + label(3), "zac");
  EXPECT_EQ(list->rows.row_instance(3)->row_index(), 3U);  // moved rows know their index

  const ComponentWeak last = list->instance_at(0, 3);
  // Erasing drops the instance at once, before any update; the following update still reports true
  // and shrinks the range to three rows.
  model->erase(3);
  EXPECT_TRUE(last.expired());
  EXPECT_TRUE(list->update_dynamic_nodes());
  EXPECT_EQ(list->instance_range(0), (InstanceRange{0, 3}));
}

TEST_F(RepeaterFixture, AnotherModelObjectDiscardsEveryRow) {
  list->rows.model.set(model);
  (void)list->update_dynamic_nodes();
  const ComponentWeak first = list->instance_at(0, 0);

  // Setting the same pointer again is not a model change.
  list->rows.model.set(model);  // the same object: rows stay
  EXPECT_FALSE(list->update_dynamic_nodes());
  EXPECT_FALSE(first.expired());

  // An equal but distinct model object rebuilds all three rows: 3 + 3 = 6 built.
  list->rows.model.set(std::make_shared<VectorModel<std::string>>(letters(3)));
  EXPECT_TRUE(list->update_dynamic_nodes());
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(g_counters.built, 6);

  // A null model means no rows; every instance is freed.
  list->rows.model.set(nullptr);
  EXPECT_TRUE(list->update_dynamic_nodes());
  EXPECT_EQ(list->instance_range(0), (InstanceRange{0, 0}));
  EXPECT_EQ(g_counters.alive, 0);
}

TEST_F(RepeaterFixture, AssignedRowsKeepTheInstancesOfTheRowsThatStayed) {
  list->rows.model.set(model);
  (void)list->update_dynamic_nodes();
  const ComponentWeak first = list->instance_at(0, 0);
  EXPECT_EQ(label(0) + label(1) + label(2), "abc");

  // Content equal to what is shown: no rebinding, and the evaluation count stays at 3.
  model->assign(letters(3));  // the same rows: nothing to tell
  EXPECT_FALSE(list->update_dynamic_nodes());
  EXPECT_EQ(label(0) + label(1) + label(2), "abc");
  EXPECT_EQ(g_counters.label_evaluations, 3);

  // Rows 0 and 2 keep their instances, row 1 is rebound, and rows 3 and 4 are new: 3 + 1 + 2 = 6
  // evaluations.
  model->assign({"a", "B", "c", "d", "e"});
  EXPECT_TRUE(list->update_dynamic_nodes());
  EXPECT_EQ(label(0) + label(1) + label(2) + label(3) + label(4), "aBcde");
  EXPECT_EQ(g_counters.built, 5);  // two new rows; the changed one is rebound
  EXPECT_EQ(g_counters.label_evaluations, 6);

  // Shrinking to one row keeps row 0's original instance, so the weak reference taken earlier
  // still lives.
  model->assign({"a"});
  EXPECT_TRUE(list->update_dynamic_nodes());
  EXPECT_EQ(list->instance_range(0), (InstanceRange{0, 1}));
  EXPECT_EQ(g_counters.alive, 1);
  EXPECT_FALSE(first.expired());
}

TEST_F(RepeaterFixture, RowWithoutDataGetsTheDefaultRow) {
  list->rows.model.set(std::make_shared<ShortModel>());
  (void)list->update_dynamic_nodes();
  // The label reads row 1's data; row 2 has none and reads as the empty default but is still built
  // with its index.
  EXPECT_EQ(label(1), "row1");
  EXPECT_EQ(label(2), "");
  EXPECT_EQ(list->rows.row_instance(2)->row_index(), 2U);
}

TEST_F(RepeaterFixture, SyncRowLeavesCleanRowsAlone) {
  list->rows.model.set(model);
  (void)list->update_dynamic_nodes();
  // The repeater's node number in List's tree, needed by sync_row.
  const std::uint32_t node = List::type().dynamic_nodes[0];
  // Row 1 is already bound to its data, so syncing reports nothing done, even when repeated, and
  // builds nothing.
  EXPECT_FALSE(list->rows.sync_row(*list, node, 1, 1));
  EXPECT_FALSE(list->rows.sync_row(*list, node, 1, 1));
  EXPECT_EQ(g_counters.built, 3);
  // A row past the three-row model aborts with the bounds message.
  EXPECT_FATAL((void)list->rows.sync_row(*list, node, 5, 5),
               "index out of bounds: the len is 3 but the index is 5");
}

TEST_F(RepeaterFixture, WalkStoppedInsideARowReportsTheInstance) {
  // Five rows, so the walk has rows 0 to 4 to visit.
  model->set_rows(letters(5));
  list->rows.model.set(model);
  (void)list->update_dynamic_nodes();
  const Component* row3 = list->rows.row_instance(3).get();

  std::vector<std::size_t> met;
  const VisitResult result =
      list->walk_children(0, TraversalOrder::Descending, [&](Component& c, std::uint32_t, ItemPtr) {
        met.push_back(c.row_index());
        // Stops as soon as the walk reaches row 3's instance.
        return &c == row3 ? VisitResult::stop(1) : VisitResult::continue_walk();
      });
  // A descending walk meets the last row (index 4) first.
  EXPECT_EQ(met.front(), 4U);
  // The stop result carries the row index and the repeater's dynamic node.
  EXPECT_EQ(result.instance(), 3U);
  EXPECT_EQ(result.node_index(), List::type().dynamic_nodes[0]);
}

TEST_F(RepeaterFixture, AModelOfMoreThanAMillionRowsBuildsNoneAndSaysSoOnce) {
  list->rows.model.set(model);
  (void)list->update_dynamic_nodes();
  ASSERT_EQ(g_counters.alive, 3);

  ::testing::internal::CaptureStderr();
  // One row over the limit: nothing is built for this model.
  list->rows.model.set(std::make_shared<CountOnlyModel<std::string>>(kMaxRepeatedRows + 1, "x"));
  // True because the three rows from the old model are dropped.
  EXPECT_TRUE(list->update_dynamic_nodes()) << "the shown rows go";
  // The refusal is not repeated on a later pass with the same model, so the message appears once.
  EXPECT_FALSE(list->update_dynamic_nodes());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), kTooManyRows);
  EXPECT_EQ(list->instance_range(0), (InstanceRange{0, 0}));
  EXPECT_EQ(g_counters.alive, 0);

  // A model of a sound length shows again; a later refusal is said again.
  list->rows.model.set(model);
  (void)list->update_dynamic_nodes();
  // A model within the limit builds its rows again; a later oversized model prints the message
  // anew.
  EXPECT_EQ(g_counters.alive, 3);
  ::testing::internal::CaptureStderr();
  list->rows.model.set(std::make_shared<CountOnlyModel<std::string>>(kMaxRepeatedRows + 1, "x"));
  (void)list->update_dynamic_nodes();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), kTooManyRows);
}

// A list-view row as long as its data says, through its vertical limits.
class Sized final : public RowComponent<Sized, int> {
 public:
  using RowComponent::RowComponent;
  // A row with one item whose vertical size limits fix its height at its int data.
  EmptyItem root;
  static NodeDecl declare_tree() { return item<&Sized::root>(); }
  SizeLimits size_limits(Orientation orientation) const override {
    return fixed_height_limits(orientation, static_cast<float>(data.get()));
  }
};

class SizedList final : public ComponentOf<SizedList> {
 public:
  using ComponentOf::ComponentOf;
  FlickableItem area;
  // Built over the flickable area, so the repeater works as a list view: it places rows along the
  // area and sets the area's viewport_height.
  Repeater<Sized> view{area};
  static NodeDecl declare_tree() { return item<&SizedList::area>(dynamic<&SizedList::view>()); }
  static constexpr auto dynamic_parts() { return DynamicParts<&SizedList::view>{}; }
};

struct ListViewFixture : ::testing::Test {
  // Height of the flickable's visible part in px.
  static constexpr float kVisible = 300;

  std::shared_ptr<SizedList> list = make_root<SizedList>(std::make_shared<TreeContext>());
  FlickableItem& area = list->area;

  // The visible height must be set before any model is shown, since placement depends on it.
  void SetUp() override { area.height.set(kVisible); }

  void show(std::vector<int> lengths) {
    list->view.model.set(std::make_shared<VectorModel<int>>(std::move(lengths)));
    settle();
  }
  // Brings placement to a fixed point and checks that it stays there.
  void settle() {
    (void)list->update_dynamic_nodes();
    // A second pass finds the placement it left: nothing is built or moved.
    const float offset = area.viewport_y.get();
    // The second pass must neither build nor drop rows nor move the viewport.
    EXPECT_FALSE(list->update_dynamic_nodes());
    EXPECT_FLOAT_EQ(area.viewport_y.get(), offset);
  }
  // As the wheel and the bars write it: inside [−range, 0].
  void scroll_to(float offset) {
    // Scroll range is content height less the visible height, never below 0; with 15,000 px of
    // content the offset is clamped to [−14,700, 0].
    const float range = std::max(area.viewport_height.get() - kVisible, 0.0F);
    area.viewport_y.set(std::clamp(offset, -range, 0.0F));
    settle();
  }
  std::shared_ptr<Sized> row(std::size_t r) { return list->view.row_instance(r); }
  // Bottom edge of row r in content coordinates.
  float end_of(std::size_t r) { return row(r)->list_position.get() + row(r)->list_length.get(); }
  // Where row r shows, from the top of the visible part.
  float on_screen(std::size_t r) { return row(r)->list_position.get() + area.viewport_y.get(); }

  // What every placement must hold.
  void expect_placed(std::size_t rows, const std::string& where) {
    // Labels any failure with the step that produced it.
    SCOPED_TRACE(where);
    const InstanceRange range = list->instance_range(0);
    // Every placement checked here must have built at least one row.
    ASSERT_LT(range.first, range.end);
    // Top and bottom of the visible part in content coordinates; the offset is negative when
    // scrolled down.
    const float top = -area.viewport_y.get();
    const float bottom = top + kVisible;
    const float content = area.viewport_height.get();
    // Positions reach 10^5 px: float steps there are a few thousandths.
    const float tolerance = 0.05F;
    // The viewport offset lies in [−range, 0] with a small allowance.
    EXPECT_LE(area.viewport_y.get(), 0);
    EXPECT_GE(area.viewport_y.get(), -std::max(content - kVisible, 0.0F) - tolerance);
    std::size_t above = 0;
    std::size_t below = 0;
    for (std::size_t r = range.first; r < range.end; ++r) {
      if (r + 1 < range.end) {
        // Consecutive built rows meet with no gap or overlap.
        EXPECT_NEAR(end_of(r), row(r + 1)->list_position.get(), tolerance) << "rows touch at " << r;
      }
      // Rows wholly above or wholly below the visible part count as overscan.
      above += end_of(r) <= top ? 1 : 0;
      below += row(r)->list_position.get() >= bottom ? 1 : 0;
    }
    // The first built row starts at or above the visible top.
    EXPECT_LE(row(range.first)->list_position.get(), top + tolerance);
    // While model rows remain past the built ones, the built rows must reach the visible bottom;
    // if the last model row is built and the view is scrolled, it too must reach the bottom. Only
    // unscrolled content shorter than the view may leave a gap.
    if (range.end < rows) {
      EXPECT_GE(end_of(range.end - 1), bottom - tolerance);
    } else if (area.viewport_y.get() < 0) {
      EXPECT_GE(end_of(range.end - 1), bottom - tolerance) << "no gap under the last row";
    }
    // At most kListOverscanRows rows are built beyond each edge.
    EXPECT_LE(above, kListOverscanRows);
    EXPECT_LE(below, kListOverscanRows);
  }
};

TEST_F(ListViewFixture, RowsOfAnyLengthCoverTheViewThroughEveryMove) {
  struct Case {
    const char* name;
    std::vector<int> lengths;
  };
  // Rows of 40 and 120 px in turn: 500 rows, 40,000 px in all.
  std::vector<int> alternating(500);
  for (std::size_t i = 0; i < alternating.size(); ++i) {
    alternating[i] = i % 2 == 0 ? 40 : 120;
  }
  std::vector<int> one_tall(500, 30);
  // One 2,000 px row among 30 px rows: 499 × 30 + 2,000 = 16,970 px.
  one_tall[250] = 2000;
  const Case cases[] = {{"equal", std::vector<int>(500, 30)},
                        {"alternating 40/120", alternating},
                        {"one 2,000 px row", one_tall}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The offset is reset so each case starts from the top.
    area.viewport_y.set(0);
    show(c.lengths);
    const std::size_t rows = c.lengths.size();
    expect_placed(rows, "first frame");
    EXPECT_FLOAT_EQ(row(0)->list_position.get(), 0);
    for (int step = 0; step < 6; ++step) {
      scroll_to(area.viewport_y.get() - 70);
      expect_placed(rows, "step down");
    }
    for (int step = 0; step < 3; ++step) {
      scroll_to(area.viewport_y.get() + 70);
      expect_placed(rows, "step up");
    }
    // Half the content height, clamped by scroll_to.
    scroll_to(-area.viewport_height.get() / 2);
    expect_placed(rows, "middle");
    for (int step = 0; step < 40; ++step) {  // across the tall row and back
      scroll_to(area.viewport_y.get() - 90);
      expect_placed(rows, "steps after the middle");
    }
    // The bar dragged to its end, twice: the second drag finds the range the first one's
    // rows gave the estimate.
    for (int drag = 0; drag < 2; ++drag) {
      scroll_to(-area.viewport_height.get());
      expect_placed(rows, "end");
    }
    // At the end the last model row is built and its bottom sits on the visible bottom.
    EXPECT_EQ(list->instance_range(0).end, rows);
    EXPECT_NEAR(on_screen(rows - 1) + row(rows - 1)->list_length.get(), kVisible, 0.05F);
    EXPECT_TRUE(list->view.end_shown());
    scroll_to(area.viewport_y.get() + 1);
    EXPECT_FALSE(list->view.end_shown()) << "one pixel up cuts the last row";
    scroll_to(0);
    expect_placed(rows, "back to 0");
    EXPECT_EQ(list->instance_range(0).first, 0U);

    // show_end called on a settled view must bring the last row's bottom to the visible bottom.
    list->view.show_end();
    settle();
    expect_placed(rows, "show the end");
    EXPECT_NEAR(on_screen(rows - 1) + row(rows - 1)->list_length.get(), kVisible, 0.05F);
  }
}

TEST_F(ListViewFixture, RowsAboveChangingLengthLeaveTheVisibleRowsStill) {
  // 1,000 rows of 50 px, 50,000 px of content.
  auto model = std::make_shared<VectorModel<int>>(std::vector<int>(1000, 50));
  list->view.model.set(model);
  settle();
  // 20,025 / 50 = 400.5, so row 400 is half hidden at the top.
  scroll_to(-20'025);
  const InstanceRange range = list->instance_range(0);
  // The first built row is at least partly above the visible part, so resizing it changes only
  // rows above visible_row.
  ASSERT_LT(row(range.first)->list_position.get(), -area.viewport_y.get());  // partly above
  const std::size_t visible_row = range.first + 2;
  const float before = on_screen(visible_row);

  // Growing the first built row by 40 px pushes the rows below it down by 40 in content
  // coordinates; the view must shift with them so visible_row keeps its place on screen.
  model->set_row_data(range.first, 90);  // the row at the top grows
  settle();
  EXPECT_NEAR(on_screen(visible_row), before, 0.01F);
  expect_placed(1000, "after growing");

  // Shrinking that row likewise must leave visible_row where it was.
  model->set_row_data(range.first, 10);
  settle();
  EXPECT_NEAR(on_screen(visible_row), before, 0.01F);
}

TEST_F(ListViewFixture, ShowTheEndOfShortContentKeepsTheTop) {
  // Asked before any rows exist.
  list->view.show_end();
  show({40, 40, 40});
  // 3 × 40 = 120 px fits in the 300 px view, so the offset stays at 0.
  EXPECT_FLOAT_EQ(area.viewport_y.get(), 0);
  EXPECT_FLOAT_EQ(area.viewport_height.get(), 120);
  EXPECT_FLOAT_EQ(row(0)->list_position.get(), 0);
  EXPECT_TRUE(list->view.end_shown()) << "everything is in view";

  // With no rows the content height falls to 0 and the offset stays 0.
  show({});  // an empty model: no rows, nothing to scroll
  EXPECT_EQ(list->instance_range(0), (InstanceRange{0, 0}));
  EXPECT_FLOAT_EQ(area.viewport_height.get(), 0);
  EXPECT_FLOAT_EQ(area.viewport_y.get(), 0);
}

TEST_F(ListViewFixture, AnotherModelKeepsTheOffsetAndStartsTheBookkeepingAgain) {
  show(std::vector<int>(400, 50));
  // 400 rows of 50 px, scrolled down by 5,000 px.
  scroll_to(-5000);
  const ComponentWeak old_row = list->instance_at(0, list->instance_range(0).first);
  // The estimate comes from the built rows, all 50 px.
  EXPECT_FLOAT_EQ(list->view.row_length_estimate(), 50);

  // A new model drops every old row but keeps the offset; the estimate then comes from the new 100
  // px rows.
  show(std::vector<int>(400, 100));
  EXPECT_TRUE(old_row.expired());
  EXPECT_FLOAT_EQ(area.viewport_y.get(), -5000);
  EXPECT_FLOAT_EQ(list->view.row_length_estimate(), 100);
  EXPECT_EQ(list->instance_range(0).first, 49U);  // 5,000 / 100, less the overscan row
  expect_placed(400, "new model");
}

TEST_F(ListViewFixture, MemoryFollowsTheViewNotTheModel) {
  std::vector<std::size_t> instances;
  std::vector<std::size_t> bookkeeping;
  for (const std::size_t rows : {1'000U, 10'000U}) {
    std::vector<int> lengths(rows);
    for (std::size_t i = 0; i < rows; ++i) {
      // Lengths cycle 20, 35, 50, …, 110 px, so row sizes vary.
      lengths[i] = 20 + static_cast<int>(i % 7) * 15;
    }
    area.viewport_y.set(0);
    // Starts from the top for each model size.
    show(std::move(lengths));
    // Through the whole list: the most rows ever built at once, and what is held for them.
    std::size_t most = 0;
    // Scrolls 250 px at a time until the last row is built, noting the widest range built.
    while (list->instance_range(0).end < rows) {
      scroll_to(area.viewport_y.get() - 250);
      const InstanceRange range = list->instance_range(0);
      most = std::max(most, range.end - range.first);
    }
    instances.push_back(most);
    bookkeeping.push_back(list->view.bookkeeping_bytes());
  }
  // A list ten times longer builds no more rows at once and holds the same bookkeeping bytes.
  EXPECT_EQ(instances[0], instances[1]);
  EXPECT_EQ(bookkeeping[0], bookkeeping[1]);
}

TEST_F(ListViewFixture, AMillionRowsAreTheMostAListViewShows) {
  struct Case {
    std::size_t rows;
    std::string written;
  };
  // Exactly at kMaxRepeatedRows rows is accepted; one more, or the largest size_t, is refused with
  // the row count in the message.
  const Case cases[] = {
      {kMaxRepeatedRows, ""},
      {kMaxRepeatedRows + 1, kTooManyRows},
      {std::numeric_limits<std::size_t>::max(),
       "A repeater's model has 18446744073709551615 rows: too many to instantiate\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    area.viewport_y.set(0);
    ::testing::internal::CaptureStderr();
    list->view.model.set(std::make_shared<CountOnlyModel<int>>(c.rows, 30));
    settle();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.written);
    if (c.written.empty()) {
      expect_placed(c.rows, "at the limit");
      // Every row is 30 px, so the content height is the row count times 30.
      EXPECT_FLOAT_EQ(area.viewport_height.get(), static_cast<float>(c.rows) * 30);
    } else {
      // A refused model builds nothing and gives the area no content height.
      EXPECT_EQ(list->instance_range(0), (InstanceRange{0, 0}));
      EXPECT_FLOAT_EQ(area.viewport_height.get(), 0);
    }
  }
}

// A row whose construction reads its own repeater: re-entry while the rows are changing.
class Nosy final : public RowComponent<Nosy, int> {
 public:
  // Defined after NosyList, whose repeater the constructor reads.
  explicit Nosy(ComponentLinks links);
  EmptyItem root;
  static NodeDecl declare_tree() { return item<&Nosy::root>(); }
};

class NosyList final : public ComponentOf<NosyList> {
 public:
  using ComponentOf::ComponentOf;
  EmptyItem root;
  // The repeater whose rows are Nosy.
  Repeater<Nosy> rows;
  static NodeDecl declare_tree() { return item<&NosyList::root>(dynamic<&NosyList::rows>()); }
  static constexpr auto dynamic_parts() { return DynamicParts<&NosyList::rows>{}; }
};

Nosy::Nosy(ComponentLinks links) : RowComponent(std::move(links)) {
  (void)parent<NosyList>()->rows.instance_range();
}

TEST(Repeater, ReentryWhileRowsChangeIsFatal) {
  const auto list = make_root<NosyList>(std::make_shared<TreeContext>());
  list->rows.model.set(std::make_shared<CountModel>(2));
  // That read during row creation aborts with the borrow message.
  EXPECT_FATAL((void)list->update_dynamic_nodes(), "already mutably borrowed");
}

TEST_F(RepeaterFixture, RefreshRepeatsUntilNothingChangesAtMostTenPasses) {
  EventStepQueue queue;
  std::vector<std::string> warnings;
  // Collects refresh warnings instead of printing them.
  auto warn = [&](std::string_view w) { warnings.emplace_back(w); };
  const std::vector<ComponentRc> roots{list};

  // A tracker that adds a row when the first row appears: the second pass builds it, the
  // third finds nothing to do.
  ChangeTracker<std::size_t> grow(
      queue, [&] { return model->row_count(); }, [&](const std::size_t&) {});
  // The model is set after the grow tracker is made and before once, so the first refresh pass
  // builds the three rows.
  list->rows.model.set(model);
  ChangeTracker<bool> once(
      queue, [&] { return list->instance_range(0).end > 0; },
      [&](const bool&) { model->push_back("d"); });
  RefreshOutcome outcome = refresh_dynamic_nodes(roots, queue, warn);
  EXPECT_TRUE(outcome.settled);
  EXPECT_EQ(outcome.passes, 3);
  EXPECT_EQ(g_counters.built, 4);
  EXPECT_TRUE(warnings.empty());

  // A callback chain that never settles stops after ten passes with a warning.
  Property<int> counter{0};
  ChangeTracker<int> endless(
      queue, [&] { return counter.get(); }, [&](const int& value) { counter.set(value + 1); });
  // Changing the counter arms the endless chain before the next refresh.
  counter.set(1);
  outcome = refresh_dynamic_nodes(roots, queue, warn);
  EXPECT_FALSE(outcome.settled);
  // The refresh stops at kMaxRefreshPasses with one warning.
  EXPECT_EQ(outcome.passes, kMaxRefreshPasses);
  EXPECT_EQ(warnings, std::vector<std::string>{std::string(kRefreshWarning)});
}

}  // namespace
}  // namespace qm::ui
