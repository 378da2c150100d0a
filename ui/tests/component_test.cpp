/*
 * Tests the component model: how a declared item tree is flattened into a node array, how dynamic
 * nodes hold Conditional and Repeater instances, and how lookups, walks, windows and teardown
 * behave across parents and children. Small components declare trees with item, dynamic and
 * accessible_item: Panel, Plain, Screen with an embedded Sidebar, and Holder with Branch and Row.
 * Each one lists its dynamic parts, which sets the dynamic indices. Instances exist only after
 * update_dynamic_nodes, which the tests call after changing a condition or a model. Invalid
 * requests are checked with EXPECT_FATAL against exact messages. Teardown order is checked through
 * a TeardownTrace and a window that records its unregister calls.
 */
#include "ui/model/component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "expect_fatal.h"
#include "ui/layout/text_limits.h"
#include "ui/model/conditional.h"
#include "ui/model/families.h"
#include "ui/model/repeater.h"
#include "ui/model/teardown_trace.h"
#include "ui/property/event_step.h"

namespace qm::ui {
namespace {

// Text component that counts its live instances in alive; tests read the count to prove instances
// are released.
class Note final : public TextComponent<Note> {
 public:
  explicit Note(ComponentLinks links) : TextComponent(std::move(links)) { ++alive; }
  ~Note() override { --alive; }
  static inline int alive = 0;
};

// Shaped like a panel: a dynamic node between items, the children of the first child
// numbered before those of later siblings, and dynamic indices that follow the
// component's own list rather than the array.
class Panel final : public ComponentOf<Panel> {
 public:
  using ComponentOf::ComponentOf;

  WindowItem root;
  RectangleItem card;
  TextItem title;
  TextItem subtitle;
  ClipItem body;
  EmptyItem column;
  TouchAreaItem button;
  Conditional<Note> note;
  Conditional<Note> badge;

  static NodeDecl declare_tree() {
    return item<&Panel::root>(
        item<&Panel::card>(accessible_item<&Panel::title>(), dynamic<&Panel::badge>(),
                           item<&Panel::subtitle>()),
        dynamic<&Panel::note>(),
        item<&Panel::body>(item<&Panel::column>(accessible_item<&Panel::button>())));
  }
  // The note gets dynamic index 0 at node 2, and the badge gets index 1 at node 5.
  static constexpr auto dynamic_parts() { return DynamicParts<&Panel::note, &Panel::badge>{}; }
};

// A component without dynamic nodes.
class Plain final : public ComponentOf<Plain> {
 public:
  using ComponentOf::ComponentOf;
  EmptyItem root;
  static NodeDecl declare_tree() { return item<&Plain::root>(); }
};

// A part embedded as a plain member: its nodes and dynamic parts join its host's tree.
struct Sidebar {
  RectangleItem card;
  Conditional<Note> welcome;
  Conditional<Note> note;

  // At is the member path from the host to this part. Prefixing every member with it lets the same
  // declarations address the sidebar inside whichever host embeds it.
  template <auto... At>
  static NodeDecl declare_tree() {
    return item<At..., &Sidebar::card>(dynamic<At..., &Sidebar::welcome>(),
                                       dynamic<At..., &Sidebar::note>());
  }
  template <auto... At>
  static constexpr auto dynamic_parts() {
    return DynamicParts<MemberPath<At..., &Sidebar::welcome>{},
                        MemberPath<At..., &Sidebar::note>{}>{};
  }
};

class Screen final : public ComponentOf<Screen> {
 public:
  // The embedded note shows only while the host's title is non-empty. The binding is set in the
  // host's constructor because it reads the host's own property.
  explicit Screen(ComponentLinks links) : ComponentOf(std::move(links)) {
    sidebar.note.condition.set_binding([this] { return !title.get().empty(); });
  }

  Property<std::string> title;
  WindowItem root;
  Conditional<Note> banner;
  Sidebar sidebar;

  static NodeDecl declare_tree() {
    return item<&Screen::root>(dynamic<&Screen::banner>(),
                               Sidebar::declare_tree<&Screen::sidebar>());
  }
  static constexpr auto dynamic_parts() {
    // The host's own parts come first, then the sidebar's: banner is dynamic index 0, welcome 1
    // and note 2.
    return DynamicParts<&Screen::banner>{} + Sidebar::dynamic_parts<&Screen::sidebar>();
  }
};

class StubWindow final : public WindowAdapter {};

// create_window counts each window it makes, so tests can check that a window is made only on
// request and only once.
struct ComponentFixture : ::testing::Test {
  FixedAdvanceMeasurer measurer{7, 15};
  int windows_made = 0;
  std::shared_ptr<TreeContext> context = [this] {
    auto c = std::make_shared<TreeContext>();
    c->measurer = &measurer;
    c->create_window = [this]() -> std::shared_ptr<WindowAdapter> {
      ++windows_made;
      return std::make_shared<StubWindow>();
    };
    return c;
  }();
};

// Expected item node; first_child and child_count name the block that holds its children.
ItemTreeNode item_node(std::uint32_t parent, std::uint32_t first, std::uint32_t count,
                       std::uint32_t item, bool accessible = false) {
  return ItemTreeNode{.kind = NodeKind::Item,
                      .accessible = accessible,
                      .child_count = count,
                      .first_child = first,
                      .parent = parent,
                      .item_index = item};
}

// Expected dynamic node: it has a parent and a dynamic index but no children and no item index.
ItemTreeNode dynamic_node(std::uint32_t parent, std::uint32_t dynamic_index) {
  return ItemTreeNode{.kind = NodeKind::Dynamic, .parent = parent, .dynamic_index = dynamic_index};
}

TEST(ItemTree, NumbersBlocksInPreOrderOfTheirParents) {
  // The children of one parent form a contiguous block, and blocks follow the order their parents
  // were numbered: root's 1 to 3, card's 4 to 6, body's 7, column's 8. item_index counts only
  // items, so body, node 3, is item 2, because the note node at 2 takes no item index.
  const std::vector<ItemTreeNode> expected{
      item_node(0, 1, 3, 0),         // 0 root
      item_node(0, 4, 3, 1),         // 1 card
      dynamic_node(0, 0),            // 2 note
      item_node(0, 7, 1, 2),         // 3 body
      item_node(1, 7, 0, 3, true),   // 4 title: a leaf points where its block would start
      dynamic_node(1, 1),            // 5 badge
      item_node(1, 7, 0, 4),         // 6 subtitle
      item_node(3, 8, 1, 5),         // 7 column
      item_node(7, 9, 0, 6, true)};  // 8 button
  const ItemArray array = Panel::type().nodes;
  ASSERT_EQ(array.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(array[i], expected[i]) << "node " << i;
  }
  // Nodes 2 and 5 are the dynamic ones, in dynamic index order.
  EXPECT_EQ(Panel::type().dynamic_nodes, (std::vector<std::uint32_t>{2, 5}));

  // The shared single-text shape.
  EXPECT_EQ(Note::type().nodes, (std::vector<ItemTreeNode>{item_node(0, 1, 0, 0, true)}));
}

TEST_F(ComponentFixture, ItemAtAnswersTheDeclaredItems) {
  const auto panel = make_root<Panel>(context);
  EXPECT_EQ(std::get<TextItem*>(panel->item_at(4)), &panel->title);
  EXPECT_EQ(std::get<TouchAreaItem*>(panel->item_at(8)), &panel->button);
  EXPECT_EQ(item_kind(panel->item_at(0)), ItemKind::Window);
  // Asking for a dynamic node, or for an index past the 9 nodes, is fatal rather than an empty
  // answer.
  EXPECT_FATAL((void)panel->item_at(2), "get_item_ref called on dynamic tree");
  EXPECT_FATAL((void)panel->item_at(9), "index out of bounds: the len is 9 but the index is 9");
}

using Visit = std::pair<const Component*, std::uint32_t>;

TEST_F(ComponentFixture, WalkVisitsChildrenInBothOrdersAndInstancesBehindDynamicNodes) {
  const auto panel = make_root<Panel>(context);
  // Showing the note and then updating creates its instance, which the walk then enters.
  panel->note.condition.set(true);
  EXPECT_TRUE(panel->update_dynamic_nodes());
  const Component* note = panel->note.instance().get();

  std::vector<Visit> seen;
  auto record = [&](Component& c, std::uint32_t index, ItemPtr) {
    seen.emplace_back(&c, index);
    return VisitResult::continue_walk();
  };
  // The root's children in order: card, then the note instance's item 0 in place of dynamic node
  // 2, then body.
  EXPECT_TRUE(panel->walk_children(0, TraversalOrder::Ascending, record).is_continue());
  EXPECT_EQ(seen, (std::vector<Visit>{{panel.get(), 1}, {note, 0}, {panel.get(), 3}}));

  seen.clear();
  EXPECT_TRUE(panel->walk_children(1, TraversalOrder::Descending, record).is_continue());
  EXPECT_EQ(seen, (std::vector<Visit>{{panel.get(), 6}, {panel.get(), 4}}));  // badge absent

  seen.clear();
  // -1 walks from above the root, so the only child visited is node 0.
  EXPECT_TRUE(panel->walk_children(-1, TraversalOrder::Ascending, record).is_continue());
  EXPECT_EQ(seen, (std::vector<Visit>{{panel.get(), 0}}));

  seen.clear();
  // A leaf such as the button has no children to visit.
  EXPECT_TRUE(panel->walk_children(8, TraversalOrder::Ascending, record).is_continue());
  EXPECT_TRUE(seen.empty());

  // Stopping at an item answers the visitor's own value; inside an instance, the instance
  // number and the dynamic node's index.
  auto stop_at_note = [&](Component& c, std::uint32_t, ItemPtr) {
    return &c == note ? VisitResult::stop(77) : VisitResult::continue_walk();
  };
  EXPECT_EQ(panel->walk_children(0, TraversalOrder::Ascending, stop_at_note),
            VisitResult::stopped_in(0, 2));
  auto stop_at_body = [&](Component&, std::uint32_t index, ItemPtr) {
    return index == 3 ? VisitResult::stop(77) : VisitResult::continue_walk();
  };
  EXPECT_EQ(panel->walk_children(0, TraversalOrder::Descending, stop_at_body),
            VisitResult::stop(77));
}

TEST_F(ComponentFixture, ConditionalFollowsItsCondition) {
  const auto panel = make_root<Panel>(context);
  Property<bool> show{false};
  panel->badge.condition.set_binding([&] { return show.get(); });

  // A layout that reads the instance set is recomputed when instances come and go.
  int layouts = 0;
  Property<std::size_t> badge_count;
  // Counts its own evaluations, so the test can tell when instance changes force a rerun.
  badge_count.set_binding([&] {
    ++layouts;
    return panel->instance_range(1).end;
  });

  // With the condition false there is nothing to create, so the update reports no change.
  EXPECT_FALSE(panel->update_dynamic_nodes());
  EXPECT_EQ(panel->instance_range(1), (InstanceRange{0, 0}));
  EXPECT_TRUE(panel->instance_at(1, 0).expired());
  EXPECT_EQ(badge_count.get(), 0U);

  show.set(true);
  EXPECT_TRUE(panel->update_dynamic_nodes());
  EXPECT_EQ(panel->instance_range(1), (InstanceRange{0, 1}));
  const ComponentWeak badge = panel->instance_at(1, 0);
  EXPECT_FALSE(badge.expired());
  EXPECT_TRUE(panel->instance_at(1, 1).expired());  // only instance 0 exists
  EXPECT_EQ(badge_count.get(), 1U);
  EXPECT_FALSE(panel->update_dynamic_nodes());  // nothing changed: instance kept
  EXPECT_EQ(panel->instance_at(1, 0).lock(), badge.lock());
  // Two runs: the first read and the creation of the instance. The update that changed nothing did
  // not trigger a rerun.
  EXPECT_EQ(layouts, 2);

  // The instance knows where it hangs.
  const std::optional<ItemHandle> host = badge.lock()->host_item();
  ASSERT_TRUE(host.has_value());
  EXPECT_EQ(host->component.lock(), panel);
  // 5 is the badge's dynamic node in the panel's array.
  EXPECT_EQ(host->index, 5U);

  show.set(false);
  EXPECT_TRUE(panel->update_dynamic_nodes());
  EXPECT_TRUE(badge.expired());
  EXPECT_EQ(badge_count.get(), 0U);
  // The note part was never shown here, so no Note is alive once the badge is released.
  EXPECT_EQ(Note::alive, 0);
}

TEST_F(ComponentFixture, InvalidRequestsAreFatal) {
  const auto plain = make_root<Plain>(context);
  // Plain has no dynamic nodes, so every dynamic index is fatal, 0 and the largest 32-bit value
  // alike.
  EXPECT_FATAL((void)plain->instance_range(0), "invalid dyn_index 0");
  EXPECT_FATAL((void)plain->instance_at(4294967295U, 0), "invalid dyn_index 4294967295");
  EXPECT_FATAL((void)plain->visit_dynamic_children(
                   3, TraversalOrder::Ascending,
                   [](Component&, std::uint32_t, ItemPtr) { return VisitResult::continue_walk(); }),
               "invalid dyn_index 3");
  const auto panel = make_root<Panel>(context);
  // Panel has two dynamic parts, 0 and 1, so 2 is out of range.
  EXPECT_FATAL((void)panel->instance_range(2), "invalid dyn_index 2");
  // walk_children accepts item nodes only, and node 2 is dynamic.
  EXPECT_FATAL((void)panel->walk_children(
                   2, TraversalOrder::Ascending,
                   [](Component&, std::uint32_t, ItemPtr) { return VisitResult::continue_walk(); }),
               "walk_children called on a dynamic node");
}

TEST_F(ComponentFixture, SharedAnswers) {
  const auto panel = make_root<Panel>(context);
  panel->note.condition.set(true);
  (void)panel->update_dynamic_nodes();
  const std::shared_ptr<Note> note = panel->note.instance();

  EXPECT_FALSE(panel->graft_into({}, 0));  // a root answers no
  EXPECT_FATAL((void)note->graft_into(panel, 0),
               "not yet implemented: generated components cannot be embedded into a foreign "
               "item tree yet");
  // A root reports the defaults: not a row, no host, no debug info, no role, no actions and
  // unconstrained limits.
  EXPECT_EQ(panel->row_index(), kNotARow);
  EXPECT_FALSE(panel->host_item().has_value());
  EXPECT_FALSE(panel->item_debug_info(0).has_value());
  EXPECT_EQ(panel->item_role(4), ItemRole::None);
  EXPECT_EQ(panel->item_actions(8), ActionSet{});
  EXPECT_EQ(panel->size_limits(Orientation::Vertical), kUnconstrainedLimits);

  EXPECT_EQ(action_code(ActionSetSelection{1, 2}), ItemActionCode::SetSelection);

  panel->card.x.set(4);
  panel->card.width.set(100);
  // Only x and width were set, so y and height stay 0.
  EXPECT_EQ(panel->item_rect(1), (ItemRect{4, 0, 100, 0}));
  EXPECT_EQ(panel->item_rect(2), ItemRect{});  // the place of a dynamic node

  // The text family: role, label and measured limits of its one item.
  note->text.text.set("Hi there");
  note->text.overflow.set(TextOverflow::Elide);
  EXPECT_EQ(note->item_role(0), ItemRole::Text);
  EXPECT_EQ(note->item_a11y_text(0, A11yTextKind::Label), "Hi there");
  EXPECT_FALSE(note->item_a11y_text(0, A11yTextKind::Value).has_value());
  // With an advance of 7 per character, the 8 characters of "Hi there" prefer 8 * 7 = 56. With
  // Elide the minimum is a single advance, 7.
  const SizeLimits width = note->size_limits(Orientation::Horizontal);
  EXPECT_FLOAT_EQ(width.preferred, 56);
  EXPECT_FLOAT_EQ(width.min, 7);
}

#ifndef NDEBUG
// Debug builds only. The fatal error is turned into an exception so the other thread can catch it
// and hand the message back after join.
TEST_F(ComponentFixture, UseFromAnotherThreadIsFatal) {
  const auto panel = make_root<Panel>(context);
  testing::FatalAsException fatal_scope;
  std::string message;
  std::thread([&] {
    try {
      (void)panel->update_dynamic_nodes();
    } catch (const testing::FatalError& e) {
      message = e.what();
    }
  }).join();
  EXPECT_EQ(message, "UI component used off its home thread");
}
#endif

TEST_F(ComponentFixture, OwningWindowIsMadeOnceForTheWholeTree) {
  const auto panel = make_root<Panel>(context);
  panel->note.condition.set(true);
  (void)panel->update_dynamic_nodes();
  // Passing false only looks the window up, so no window is made.
  EXPECT_EQ(panel->owning_window(false), nullptr);
  const auto window = panel->owning_window(true);
  ASSERT_NE(window, nullptr);
  // The instance reaches the same window through its parent, and the factory ran only once.
  EXPECT_EQ(panel->note.instance()->owning_window(true), window);
  EXPECT_EQ(windows_made, 1);
}

TEST_F(ComponentFixture, TeardownReleasesTheWholeTree) {
  auto panel = make_root<Panel>(context);
  panel->note.condition.set(true);
  panel->badge.condition.set(true);
  (void)panel->update_dynamic_nodes();
  EXPECT_EQ(Note::alive, 2);
  const ComponentWeak weak_panel = panel;
  // The note is held only weakly, so it dies with the panel; the badge is held strongly by kept.
  const ComponentWeak weak_note = panel->instance_at(0, 0);
  const std::shared_ptr<Note> kept = panel->badge.instance();

  panel.reset();
  EXPECT_TRUE(weak_panel.expired());
  EXPECT_TRUE(weak_note.expired());
  // Only kept's Note remains alive.
  EXPECT_EQ(Note::alive, 1);
  // A child that outlives its parent has no host any more.
  EXPECT_FALSE(kept->host_item().has_value());
  EXPECT_EQ(kept->parent<Panel>(), nullptr);
}

TEST_F(ComponentFixture, EmbeddedPartsAreNumberedAfterTheHostsOwn) {
  auto screen = make_root<Screen>(context);
  // root 0; banner 1; card 2; welcome 3; note 4
  EXPECT_EQ(Screen::type().dynamic_nodes, (std::vector<std::uint32_t>{1, 3, 4}));
  EXPECT_EQ(std::get<RectangleItem*>(screen->item_at(2)), &screen->sidebar.card);

  screen->title.set("general");
  EXPECT_TRUE(screen->update_dynamic_nodes());
  // Index 2 is the sidebar's note, shown by the title binding; index 1, welcome, stays empty.
  EXPECT_EQ(screen->instance_range(2), (InstanceRange{0, 1}));
  EXPECT_EQ(screen->instance_range(1), (InstanceRange{0, 0}));
  const ComponentRc note = screen->instance_at(2, 0).lock();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->host_item()->index, 4U);  // its node in the host's whole array
  // Screen has three dynamic parts, indices 0 to 2, so 3 is out of range.
  EXPECT_FATAL((void)screen->instance_range(3), "invalid dyn_index 3");

  // Bindings of a child read through the parent, and fall back once it is gone.
  EXPECT_EQ(note->from_parent<Screen>([](Screen& s) { return s.title.get(); }), "general");
  screen.reset();
  EXPECT_EQ(note->from_parent<Screen>([](Screen& s) { return s.title.get(); }), "");
}

// Two levels below a holder: a branch with a leaf of its own, then a plain leaf; and rows.
class Branch final : public ComponentOf<Branch> {
 public:
  using ComponentOf::ComponentOf;
  EmptyItem root;
  Conditional<Note> leaf;
  static NodeDecl declare_tree() { return item<&Branch::root>(dynamic<&Branch::leaf>()); }
  static constexpr auto dynamic_parts() { return DynamicParts<&Branch::leaf>{}; }
};

class Row final : public RowComponent<Row, int> {
 public:
  using RowComponent::RowComponent;
  EmptyItem root;
  static NodeDecl declare_tree() { return item<&Row::root>(); }
};

// kReversed switches teardown_order between the dynamic_parts order and its reverse; the teardown
// test compares the two.
template <bool kReversed>
class Holder final : public ComponentOf<Holder<kReversed>> {
 public:
  using ComponentOf<Holder>::ComponentOf;
  WindowItem root;
  Conditional<Branch> first;
  Repeater<Row> rows;
  Conditional<Note> last;
  static NodeDecl declare_tree() {
    return item<&Holder::root>(dynamic<&Holder::first>(), dynamic<&Holder::rows>(),
                               dynamic<&Holder::last>());
  }
  static constexpr auto dynamic_parts() {
    return DynamicParts<&Holder::first, &Holder::rows, &Holder::last>{};
  }
  // This order, not the field order, decides which part's instances are released first.
  static constexpr auto teardown_order() {
    if constexpr (kReversed) {
      return DynamicParts<&Holder::last, &Holder::rows, &Holder::first>{};
    } else {
      return dynamic_parts();
    }
  }
};

// Records which components a window was told to forget, into the same trace.
class RecordingWindow final : public WindowAdapter {
 public:
  std::vector<const Component*> unregistered;
  void unregister_items(const Component& component) override { unregistered.push_back(&component); }
};

// The holder plus weak handles to all six components, kept to check that every one is gone after
// teardown.
template <class H>
struct BuiltHolder {
  std::shared_ptr<H> holder;
  std::vector<ComponentWeak> weak;
};

// Shows first and last and gives the repeater two rows, then updates twice. The leaf's condition
// lives on the branch instance, which exists only after the first update, and the second update
// creates the leaf. Each component is named so its trace lines carry that name.
template <class H>
BuiltHolder<H> build_holder(const std::shared_ptr<TreeContext>& context, TeardownTrace& trace) {
  BuiltHolder<H> built{make_root<H>(context), {}};
  H& h = *built.holder;
  h.first.condition.set(true);
  h.last.condition.set(true);
  h.rows.model.set(std::make_shared<VectorModel<int>>(std::vector<int>{7, 8}));
  (void)h.update_dynamic_nodes();
  h.first.instance()->leaf.condition.set(true);
  (void)h.update_dynamic_nodes();
  trace.name(h, "holder");
  trace.name(*h.first.instance(), "branch");
  trace.name(*h.first.instance()->leaf.instance(), "leaf");
  trace.name(*h.rows.row_instance(0), "row0");
  trace.name(*h.rows.row_instance(1), "row1");
  trace.name(*h.last.instance(), "last");
  built.weak = {built.holder,           h.first.instance(),     h.first.instance()->leaf.instance(),
                h.rows.row_instance(0), h.rows.row_instance(1), h.last.instance()};
  return built;
}

// Expected trace of one component: unregister, then its children's lines, then self, parent (left
// out for the root) and shared, indented two spaces per level. For example, teardown_of("leaf", 2)
// gives four lines, each starting with four spaces.
std::vector<std::string> teardown_of(const std::string& name, int depth,
                                     const std::vector<std::string>& children = {},
                                     bool root = false) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  std::vector<std::string> lines{indent + name + " unregister"};
  lines.insert(lines.end(), children.begin(), children.end());
  lines.push_back(indent + name + " self");
  if (!root) {
    lines.push_back(indent + name + " parent");
  }
  lines.push_back(indent + name + " shared");
  return lines;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

TEST_F(ComponentFixture, TeardownUnregistersFirstThenReleasesInstancesInOrderThenLinks) {
  // The branch encloses its leaf's lines, and both rows sit between the branch and last. The
  // holder wraps the three parts either in field order or in the reversed declared order.
  const auto branch = teardown_of("branch", 1, teardown_of("leaf", 2));
  const auto rows = concat({teardown_of("row0", 1), teardown_of("row1", 1)});
  const auto last = teardown_of("last", 1);
  const std::vector<std::string> in_field_order =
      teardown_of("holder", 0, concat({branch, rows, last}), true);
  const std::vector<std::string> declared_order =
      teardown_of("holder", 0, concat({last, rows, branch}), true);

  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "declared order" : "field order");
    TeardownTrace trace;
    auto recording = std::make_shared<RecordingWindow>();
    // The context is shared by both passes, so the trace and window are set for each pass and
    // cleared at its end; the trace does not outlive the loop body.
    context->teardown_trace = &trace;
    context->window = recording;
    std::vector<ComponentWeak> weak;
    const Component* holder = nullptr;
    if (reversed) {
      auto built = build_holder<Holder<true>>(context, trace);
      weak = built.weak;
      holder = built.holder.get();
      // Dropping the only strong handle runs the whole teardown before the check below.
      built.holder.reset();
      EXPECT_EQ(trace.lines(), declared_order);
    } else {
      auto built = build_holder<Holder<false>>(context, trace);
      weak = built.weak;
      holder = built.holder.get();
      built.holder.reset();
      EXPECT_EQ(trace.lines(), in_field_order);
    }
    // Every component told the window once, the holder first.
    ASSERT_EQ(recording->unregistered.size(), weak.size());
    EXPECT_EQ(recording->unregistered.front(), holder);
    for (const ComponentWeak& w : weak) {
      EXPECT_EQ(w.lock(), nullptr) << "a weak handle upgraded after the teardown";
    }
    context->teardown_trace = nullptr;
    context->window = nullptr;
  }
}

TEST_F(ComponentFixture, TeardownOfATreeWithoutAWindowMakesNone) {
  TeardownTrace trace;
  context->teardown_trace = &trace;
  auto built = build_holder<Holder<false>>(context, trace);
  const ComponentWeak holder = built.holder;
  // A strong handle that is not the last runs no teardown.
  auto second_handle = built.holder;
  built.holder.reset();
  EXPECT_TRUE(trace.entries().empty());
  second_handle.reset();
  EXPECT_EQ(trace.lines().front(), "holder unregister");
  EXPECT_EQ(trace.lines().back(), "holder shared");
  // No window was ever asked for, so teardown makes none and the context's window stays null.
  EXPECT_EQ(windows_made, 0);
  EXPECT_EQ(context->window, nullptr);
  EXPECT_EQ(holder.lock(), nullptr);
}

TEST(TeardownOrder, ADeclaredOrderMustListEveryPartOnce) {
  // A local ComponentType that set_release_order writes into.
  ComponentType type = Panel::type();
  using Parts = decltype(Panel::dynamic_parts());
  EXPECT_FATAL(set_release_order(type, Parts::kRefs, DynamicParts<&Panel::note>::kRefs),
               "teardown order: a part is missing");
  EXPECT_FATAL(
      set_release_order(type, Parts::kRefs, DynamicParts<&Panel::note, &Panel::note>::kRefs),
      "teardown order: a part listed twice");
  set_release_order(type, Parts::kRefs, DynamicParts<&Panel::badge, &Panel::note>::kRefs);
  // The entries are positions in the dynamic parts list: badge is 1 and note is 0.
  EXPECT_EQ(type.release_order, (std::vector<std::uint32_t>{1, 0}));
}

}  // namespace
}  // namespace qm::ui
