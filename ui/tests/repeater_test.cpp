#include "ui/model/repeater.h"

#include <gtest/gtest.h>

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

struct Counters {
  int built = 0;
  int alive = 0;
  int label_evaluations = 0;
  std::vector<std::string> init_saw;
};
Counters g_counters;

class Mark final : public TextComponent<Mark> {
 public:
  using TextComponent::TextComponent;
};

class Row final : public RowComponent<Row, std::string> {
 public:
  explicit Row(ComponentLinks links) : RowComponent(std::move(links)) {
    ++g_counters.built;
    ++g_counters.alive;
    label.text.set_binding([this] {
      ++g_counters.label_evaluations;
      return data.get();
    });
    mark.condition.set_binding([this] { return !data.get().empty(); });
  }
  ~Row() override { --g_counters.alive; }

  void init() override { g_counters.init_saw.push_back(data.get_untracked()); }

  EmptyItem root;
  TextItem label;
  Conditional<Mark> mark;

  static NodeDecl declare_tree() {
    return item<&Row::root>(accessible_item<&Row::label>(), dynamic<&Row::mark>());
  }
  static constexpr auto dynamic_parts() { return DynamicParts<&Row::mark>{}; }
};

class List final : public ComponentOf<List> {
 public:
  using ComponentOf::ComponentOf;

  EmptyItem root;
  RectangleItem header;
  Repeater<Row> rows;
  Repeater<Row> view{RepeaterForm::ListView};

  static NodeDecl declare_tree() {
    return item<&List::root>(item<&List::header>(), dynamic<&List::rows>(), dynamic<&List::view>());
  }
  static constexpr auto dynamic_parts() { return DynamicParts<&List::rows, &List::view>{}; }
};

// A model whose count runs ahead of its data, as when it shrinks between the two reads.
class ShortModel final : public ListModel<std::string> {
 private:
  std::size_t count_rows() const override { return 3; }
  std::optional<std::string> data_at(std::size_t row) const override {
    if (row >= 2) {
      return std::nullopt;
    }
    return "row" + std::to_string(row);
  }
};

std::vector<std::string> letters(std::size_t count) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < count; ++i) {
    rows.push_back(std::string(1, static_cast<char>('a' + i % 26)));
  }
  return rows;
}

struct RepeaterFixture : ::testing::Test {
  void SetUp() override { g_counters = {}; }
  void TearDown() override {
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

  EXPECT_FALSE(list->update_dynamic_nodes());
  model->set_row_data(1, "B");
  EXPECT_FALSE(list->update_dynamic_nodes());  // rebound in place, nothing created
  EXPECT_EQ(label(0) + label(1) + label(2), "aBc");
  EXPECT_EQ(g_counters.built, 3);
  EXPECT_EQ(g_counters.label_evaluations, 4);  // only the changed row

  model->set_row_data(1, "");  // the row's own conditional part goes
  EXPECT_TRUE(list->update_dynamic_nodes());
  EXPECT_TRUE(list->rows.row_instance(1)->mark.instance() == nullptr);

  model->insert(0, "z");
  EXPECT_TRUE(list->update_dynamic_nodes());
  EXPECT_EQ(g_counters.built, 4);
  EXPECT_EQ(label(0) + label(1) + label(3), "zac");
  EXPECT_EQ(list->rows.row_instance(3)->row_index(), 3U);  // moved rows know their index

  const ComponentWeak last = list->instance_at(0, 3);
  model->erase(3);
  EXPECT_TRUE(last.expired());
  EXPECT_TRUE(list->update_dynamic_nodes());
  EXPECT_EQ(list->instance_range(0), (InstanceRange{0, 3}));
}

TEST_F(RepeaterFixture, AnotherModelObjectDiscardsEveryRow) {
  list->rows.model.set(model);
  (void)list->update_dynamic_nodes();
  const ComponentWeak first = list->instance_at(0, 0);

  list->rows.model.set(model);  // the same object: rows stay
  EXPECT_FALSE(list->update_dynamic_nodes());
  EXPECT_FALSE(first.expired());

  list->rows.model.set(std::make_shared<VectorModel<std::string>>(letters(3)));
  EXPECT_TRUE(list->update_dynamic_nodes());
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(g_counters.built, 6);

  list->rows.model.set(nullptr);
  EXPECT_TRUE(list->update_dynamic_nodes());
  EXPECT_EQ(list->instance_range(0), (InstanceRange{0, 0}));
  EXPECT_EQ(g_counters.alive, 0);
}

TEST_F(RepeaterFixture, RowWithoutDataGetsTheDefaultRow) {
  list->rows.model.set(std::make_shared<ShortModel>());
  (void)list->update_dynamic_nodes();
  EXPECT_EQ(label(1), "row1");
  EXPECT_EQ(label(2), "");
  EXPECT_EQ(list->rows.row_instance(2)->row_index(), 2U);
}

TEST_F(RepeaterFixture, SyncRowLeavesCleanRowsAlone) {
  list->rows.model.set(model);
  (void)list->update_dynamic_nodes();
  const std::uint32_t node = List::type().dynamic_nodes[0];
  EXPECT_FALSE(list->rows.sync_row(*list, node, 1, 1));
  EXPECT_FALSE(list->rows.sync_row(*list, node, 1, 1));
  EXPECT_EQ(g_counters.built, 3);
  EXPECT_FATAL((void)list->rows.sync_row(*list, node, 5, 5),
               "index out of bounds: the len is 3 but the index is 5");
}

TEST_F(RepeaterFixture, WalkStoppedInsideARowReportsTheInstance) {
  model->set_rows(letters(5));
  list->rows.model.set(model);
  (void)list->update_dynamic_nodes();
  const Component* row3 = list->rows.row_instance(3).get();

  std::vector<std::size_t> met;
  const VisitResult result =
      list->walk_children(0, TraversalOrder::Descending, [&](Component& c, std::uint32_t, ItemPtr) {
        met.push_back(c.row_index());
        return &c == row3 ? VisitResult::stop(1) : VisitResult::continue_walk();
      });
  EXPECT_EQ(met.front(), 4U);
  EXPECT_EQ(result.instance(), 3U);
  EXPECT_EQ(result.node_index(), List::type().dynamic_nodes[0]);
}

TEST_F(RepeaterFixture, ListViewInstantiatesOnlyTheVisibleRows) {
  list->view.model.set(std::make_shared<VectorModel<std::string>>(letters(100)));
  list->view.row_length.set(20);
  list->view.viewport_length.set(240);
  list->view.viewport_offset.set(800);
  EXPECT_TRUE(list->update_dynamic_nodes());

  EXPECT_EQ(list->instance_range(1), (InstanceRange{40, 52}));
  EXPECT_EQ(g_counters.built, 12);
  EXPECT_TRUE(list->instance_at(1, 39).expired());
  EXPECT_TRUE(list->instance_at(1, 52).expired());
  EXPECT_EQ(list->instance_at(1, 40).lock()->row_index(), 40U);

  const Component* row42 = list->view.row_instance(42).get();
  EXPECT_EQ(list->visit_dynamic_children(1, TraversalOrder::Ascending,
                                         [&](Component& c, std::uint32_t, ItemPtr) {
                                           return &c == row42 ? VisitResult::stop(0)
                                                              : VisitResult::continue_walk();
                                         }),
            VisitResult::stop(2));  // the slot, not the model row

  const ComponentWeak row40 = list->instance_at(1, 40);
  const ComponentWeak row41 = list->instance_at(1, 41);
  list->view.viewport_offset.set(820);
  EXPECT_TRUE(list->update_dynamic_nodes());
  EXPECT_EQ(list->instance_range(1), (InstanceRange{41, 53}));
  EXPECT_TRUE(row40.expired());
  EXPECT_EQ(list->instance_at(1, 41).lock(), row41.lock());  // kept, not rebuilt
  EXPECT_EQ(g_counters.built, 13);
}

TEST_F(RepeaterFixture, ListViewFollowsRowsInsertedAboveItsWindow) {
  auto rows = std::make_shared<VectorModel<std::string>>(letters(100));
  list->view.model.set(rows);
  list->view.row_length.set(20);
  list->view.viewport_length.set(40);
  list->view.viewport_offset.set(200);
  (void)list->update_dynamic_nodes();
  EXPECT_EQ(list->instance_range(1), (InstanceRange{10, 12}));
  Property<std::size_t> range_end;
  range_end.set_binding([&] { return list->instance_range(1).end; });
  EXPECT_EQ(range_end.get(), 12U);

  rows->insert(0, "new");
  EXPECT_EQ(range_end.get(), 13U);  // the instances moved down with their rows
  (void)list->update_dynamic_nodes();
  EXPECT_EQ(list->instance_range(1), (InstanceRange{10, 12}));
  EXPECT_EQ(list->view.row_instance(10)->label.text.get(), "j");  // old row 9
  EXPECT_EQ(list->view.row_instance(10)->row_index(), 10U);
}

// A row whose construction reads its own repeater: re-entry while the rows are changing.
class Nosy final : public RowComponent<Nosy, int> {
 public:
  explicit Nosy(ComponentLinks links);
  EmptyItem root;
  static NodeDecl declare_tree() { return item<&Nosy::root>(); }
};

class NosyList final : public ComponentOf<NosyList> {
 public:
  using ComponentOf::ComponentOf;
  EmptyItem root;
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
  EXPECT_FATAL((void)list->update_dynamic_nodes(), "already mutably borrowed");
}

TEST_F(RepeaterFixture, RefreshRepeatsUntilNothingChangesAtMostTenPasses) {
  EventStepQueue queue;
  std::vector<std::string> warnings;
  auto warn = [&](std::string_view w) { warnings.emplace_back(w); };
  const std::vector<ComponentRc> roots{list};

  // A tracker that adds a row when the first row appears: the second pass builds it, the
  // third finds nothing to do.
  ChangeTracker<std::size_t> grow(
      queue, [&] { return model->row_count(); }, [&](const std::size_t&) {});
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
  counter.set(1);
  outcome = refresh_dynamic_nodes(roots, queue, warn);
  EXPECT_FALSE(outcome.settled);
  EXPECT_EQ(outcome.passes, kMaxRefreshPasses);
  EXPECT_EQ(warnings, std::vector<std::string>{std::string(kRefreshWarning)});
}

}  // namespace
}  // namespace qm::ui
