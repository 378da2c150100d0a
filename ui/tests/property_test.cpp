/*
 * Exercises the reactive core on its own: Property values with lazy bindings and dependency
 * tracking, constants, two-way links, change markers, single-handler callbacks, watchers, and
 * change trackers driven by an event step queue. Counting closures and the global evaluation_count
 * show how often bindings run: a write only marks readers dirty, and a read reruns a binding once,
 * and only if something it read last time changed value. Fatal failures such as recursion or
 * changing a constant become exceptions through EXPECT_FATAL and are compared by message. The
 * ChangeTracker tests run the queue by hand to show that reports wait for the next step.
 */
#include "ui/property/property.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "expect_fatal.h"
#include "ui/property/callback.h"
#include "ui/property/change_tracker.h"
#include "ui/property/event_step.h"
#include "ui/property/watcher.h"

namespace qm::ui {
namespace {

TEST(Property, BindingIsEvaluatedLazilyAndOnlyAfterAnInputChanged) {
  Property<int> a{1};
  Property<int> b{2};
  Property<int> sum;
  int evaluations = 0;
  // The binding runs on the first get, not when it is set.
  sum.set_binding([&] {
    ++evaluations;
    return a.get() + b.get();
  });
  EXPECT_EQ(evaluations, 0);

  EXPECT_EQ(sum.get(), 3);
  EXPECT_EQ(sum.get(), 3);
  EXPECT_EQ(evaluations, 1);

  a.set(1);  // same value: nothing to do
  EXPECT_EQ(sum.get(), 3);
  EXPECT_EQ(evaluations, 1);

  a.set(10);
  b.set(20);
  EXPECT_EQ(evaluations, 1);  // dirty, not evaluated at the write
  EXPECT_EQ(sum.get(), 30);
  EXPECT_EQ(evaluations, 2);
}

TEST(Property, UnchangedIntermediateValueDoesNotReevaluateDownstream) {
  Property<int> input{3};
  Property<bool> positive;
  Property<std::string> label;
  int positive_runs = 0;
  int label_runs = 0;
  positive.set_binding([&] {
    ++positive_runs;
    return input.get() > 0;
  });
  label.set_binding([&] {
    ++label_runs;
    return std::string(positive.get() ? "yes" : "no");
  });
  EXPECT_EQ(label.get(), "yes");

  input.set(7);  // `positive` stays true
  EXPECT_EQ(label.get(), "yes");
  // positive reran and found true again; label saw no change in it and kept its value without
  // running.
  EXPECT_EQ(positive_runs, 2);
  EXPECT_EQ(label_runs, 1);

  input.set(-1);
  EXPECT_EQ(label.get(), "no");
  EXPECT_EQ(label_runs, 2);
}

TEST(Property, DiamondEvaluatesEachBindingOncePerChange) {
  Property<int> width{10};
  Property<int> left;
  Property<int> right;
  Property<int> total;
  int total_runs = 0;
  // For width 31, left is 15 and right 16.
  left.set_binding([&] { return width.get() / 2; });
  right.set_binding([&] { return width.get() - width.get() / 2; });
  total.set_binding([&] {
    ++total_runs;
    return left.get() + right.get();
  });
  EXPECT_EQ(total.get(), 10);
  width.set(31);
  EXPECT_EQ(total.get(), 31);
  // total ran twice in all, once at the start and once after the change, though both its inputs
  // changed.
  EXPECT_EQ(total_runs, 2);
}

TEST(Property, TheEvaluationCountSeesEveryBindingRun) {
  Property<int> width{10};
  Property<int> half;
  Property<int> unrelated;
  half.set_binding([&] { return width.get() / 2; });
  unrelated.set_binding([] { return 1; });
  // evaluation_count is a running total of binding runs; taking the difference from here leaves
  // out runs from elsewhere.
  const std::uint64_t start = evaluation_count();
  EXPECT_EQ(half.get() + unrelated.get(), 6);
  // half gives 5 and unrelated 1, each from one run.
  EXPECT_EQ(evaluation_count() - start, 2U);
  width.set(12);
  EXPECT_EQ(half.get() + unrelated.get(), 7);
  // Only half reruns for width 12, giving 6 + 1 = 7 after one more run.
  EXPECT_EQ(evaluation_count() - start, 3U);
}

TEST(Property, FloatsWithinToleranceCountAsEqual) {
  Property<float> width{100.0F};
  Property<float> doubled;
  int runs = 0;
  doubled.set_binding([&] {
    ++runs;
    return width.get() * 2;
  });
  EXPECT_FLOAT_EQ(doubled.get(), 200.0F);
  // The write is within the float tolerance, so readers see no change and doubled keeps 200
  // without running; 100.5 is outside it.
  width.set(100.0000001F);
  EXPECT_FLOAT_EQ(doubled.get(), 200.0F);
  EXPECT_EQ(runs, 1);
  width.set(100.5F);
  EXPECT_FLOAT_EQ(doubled.get(), 201.0F);
  EXPECT_EQ(runs, 2);
}

TEST(Property, DependenciesFollowTheBranchTakenLastTime) {
  Property<bool> use_a{true};
  Property<int> a{1};
  Property<int> b{2};
  Property<int> chosen;
  int runs = 0;
  chosen.set_binding([&] {
    ++runs;
    // Dependencies are recorded afresh at each run, so only the branch taken counts.
    return use_a.get() ? a.get() : b.get();
  });
  EXPECT_EQ(chosen.get(), 1);
  b.set(5);  // not read on this branch
  EXPECT_EQ(chosen.get(), 1);
  EXPECT_EQ(runs, 1);

  use_a.set(false);
  EXPECT_EQ(chosen.get(), 5);
  a.set(9);  // no longer read
  EXPECT_EQ(chosen.get(), 5);
  EXPECT_EQ(runs, 2);
}

TEST(Property, SetReplacesTheBinding) {
  Property<int> source{1};
  Property<int> bound;
  bound.set_binding([&] { return source.get(); });
  EXPECT_EQ(bound.get(), 1);
  // A plain set drops the binding, and with it the binding's reads of source.
  bound.set(42);
  EXPECT_FALSE(bound.has_binding());
  source.set(2);
  EXPECT_EQ(bound.get(), 42);
  // source lost its only reader when the binding was dropped.
  EXPECT_FALSE(source.is_observed());
}

TEST(Property, TwoWayLinkSharesOneValue) {
  Property<std::string> window_text{std::string("start")};
  Property<std::string> field_text{std::string("ignored")};
  Property<std::size_t> length;
  length.set_binding([&] { return field_text.get().size(); });
  // "ignored" has 7 characters.
  EXPECT_EQ(length.get(), 7U);

  // Linking gives field_text the value of window_text, the first argument, and readers of
  // field_text are told.
  link_two_way(window_text, field_text);
  EXPECT_EQ(field_text.get(), "start");
  EXPECT_EQ(length.get(), 5U);

  // A write to either side is seen through the other.
  field_text.set("typed!");
  EXPECT_EQ(window_text.get(), "typed!");
  EXPECT_EQ(length.get(), 6U);

  window_text.set("x");
  EXPECT_EQ(length.get(), 1U);

  Property<std::string> source{std::string("bound")};
  // A binding set on one side drives the other side too.
  field_text.set_binding([&] { return source.get(); });
  EXPECT_EQ(window_text.get(), "bound");
}

TEST(Property, ReadingItselfIsRecursion) {
  Property<int> a;
  Property<int> b;
  // a needs b and b needs a, so reading a loops back into a's own evaluation, which fails fatally
  // with this message.
  a.set_binding([&] { return b.get() + 1; });
  b.set_binding([&] { return a.get() + 1; });
  EXPECT_FATAL((void)a.get(), "Recursion detected");

  Property<int> self;
  self.set_binding([&] { return self.get(); });
  EXPECT_FATAL((void)self.get(), "Recursion detected");
}

TEST(Property, AConstantIsReadWithoutBecomingADependency) {
  Property<float> padding;
  Property<float> width{100};
  Property<float> inner;
  int runs = 0;
  inner.set_binding([&] {
    ++runs;
    // padding was never set and reads 0, so inner starts at 100.
    return width.get() - 2 * padding.get();
  });
  EXPECT_FLOAT_EQ(inner.get(), 100);
  ASSERT_TRUE(padding.is_observed());

  // Made constant after a reader saw it: the new value reaches that reader once, and then
  // the reader depends on it no more.
  padding.set_constant(16);
  EXPECT_FALSE(padding.is_observed());
  // 100 - 2 * 16 = 68 reaches the reader that depended on padding; that is its second run.
  EXPECT_FLOAT_EQ(inner.get(), 68);
  width.set(200);
  // 200 - 32 = 168 comes from a third run, set off by width alone.
  EXPECT_FLOAT_EQ(inner.get(), 168);
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(padding.is_observed()) << "a new evaluation records the constant no more";
  EXPECT_TRUE(width.is_observed());

  // A watcher that reads only constants is never told of anything.
  Property<std::string> label;
  label.set_constant("QUILLMOOR");
  int stale = 0;
  PropertyWatcher watcher([&] { ++stale; });
  // The watcher records no dependency, since label is constant.
  EXPECT_EQ(watcher.watch([&] { return label.get(); }), "QUILLMOOR");
  label.set_constant("QUILLMOOR");  // the same value again changes nothing
  EXPECT_EQ(stale, 0);
  EXPECT_FALSE(watcher.needs_refresh());
}

TEST(Property, AConstantCannotChange) {
  Property<int> constant;
  constant.set_binding([] { return 1; });
  constant.set_constant(7);  // replaces the binding
  EXPECT_FALSE(constant.has_binding());
  EXPECT_EQ(constant.get(), 7);
  Property<int> other{3};
  // Every way of changing the constant fails fatally, and the value stays 7 after all four.
  EXPECT_FATAL(constant.set(8), "a constant property cannot change");
  EXPECT_FATAL(constant.set_binding([] { return 8; }), "a constant property cannot change");
  EXPECT_FATAL(link_two_way(constant, other), "a constant property cannot change");
  EXPECT_FATAL(link_two_way(other, constant), "a constant property cannot change");
  EXPECT_EQ(constant.get(), 7);
}

TEST(Property, DestroyedSourceLeavesReaderWithItsLastValue) {
  Property<int> reader;
  {
    Property<int> source{4};
    reader.set_binding([&] { return source.get() * 2; });
    EXPECT_EQ(reader.get(), 8);
  }
  EXPECT_EQ(reader.get(), 8);
}

TEST(ChangeMarker, ReadersDependOnIt) {
  ChangeMarker marker;
  int runs = 0;
  Property<int> reader;
  reader.set_binding([&] {
    // track records the marker as a dependency like a property read; mark then dirties its
    // readers, though the marker holds no value.
    marker.track();
    return ++runs;
  });
  EXPECT_EQ(reader.get(), 1);
  EXPECT_EQ(reader.get(), 1);
  marker.mark();
  EXPECT_EQ(reader.get(), 2);
}

TEST(Callback, HoldsAtMostOneHandler) {
  Callback<int(int)> twice;
  EXPECT_EQ(twice.call(4), 0);  // no handler: nothing happens

  twice.set_handler([](int v) { return v * 2; });
  EXPECT_EQ(twice.call(4), 8);
  // A second set_handler replaces the first.
  twice.set_handler([](int v) { return v * 3; });
  EXPECT_EQ(twice.call(4), 12);

  Callback<void()> clicked;
  // The handler replaces itself while it runs, which is fatal.
  clicked.set_handler([&] { clicked.set_handler([] {}); });
  EXPECT_FATAL(clicked.call(), "Callback Handler set while called");
}

TEST(PropertyWatcher, IsToldOnceAndConfirmsRealChanges) {
  Property<float> width{100};
  Property<bool> wide;
  wide.set_binding([&] { return width.get() > 50; });
  int stale = 0;
  PropertyWatcher watcher([&] { ++stale; });
  // watch runs the closure, records what it reads and returns its result.
  EXPECT_TRUE(watcher.watch([&] { return wide.get(); }));
  EXPECT_FALSE(watcher.needs_refresh());

  width.set(120);
  width.set(130);
  EXPECT_EQ(stale, 1);                    // told once until watched again
  EXPECT_FALSE(watcher.needs_refresh());  // `wide` kept its value

  // wide turns false: a second notice, and needs_refresh now confirms a real change.
  width.set(10);
  EXPECT_EQ(stale, 2);
  EXPECT_TRUE(watcher.needs_refresh());
  // Watching again records afresh and clears the stale state.
  EXPECT_FALSE(watcher.watch([&] { return wide.get(); }));
  EXPECT_FALSE(watcher.needs_refresh());
}

TEST(PropertyWatcher, RunningCleanWorkAgainKeepsTheRecording) {
  Property<int> a{1};
  Property<int> b{2};
  PropertyWatcher watcher([] {});
  const std::uint64_t start = evaluation_count();
  EXPECT_EQ(watcher.watch_if_stale([&] { return a.get(); }), 1);  // never recorded: recorded
  EXPECT_EQ(watcher.watch_if_stale([&] { return a.get(); }), 1);  // nothing changed
  // The second call did not run the closure.
  EXPECT_EQ(evaluation_count() - start, 1U);
  EXPECT_TRUE(a.is_observed());

  a.set(5);
  // A changed input makes the next call run, here a new closure that also reads b: 5 + 2 = 7.
  EXPECT_EQ(watcher.watch_if_stale([&] { return a.get() + b.get(); }), 7);
  EXPECT_EQ(evaluation_count() - start, 2U);
  b.set(3);
  EXPECT_TRUE(watcher.needs_refresh()) << "the new recording holds what it read";
}

// Each test gets a fresh queue and a dialog property starting at 0.
struct TrackerFixture : ::testing::Test {
  EventStepQueue queue;
  Property<int> dialog{0};
  std::vector<int> reports;
};

TEST_F(TrackerFixture, ReportsOnceAfterTheStepAndOnlyRealChanges) {
  int wakes = 0;
  // The wake hook fires when the queue gains pending work; two writes before a step wake it once.
  queue.set_wake([&] { ++wakes; });
  // The first closure is what the tracker reads; the second receives each changed value.
  ChangeTracker<int> tracker(
      queue, [&] { return dialog.get(); }, [&](const int& value) { reports.push_back(value); });

  dialog.set(3);
  dialog.set(5);
  EXPECT_TRUE(reports.empty());  // never inside the setter
  EXPECT_EQ(wakes, 1);
  // run_pending returns true when it ran work; the report carries 5, the value at the step, not
  // the 3 written before it.
  EXPECT_TRUE(queue.run_pending());
  EXPECT_EQ(reports, std::vector<int>{5});

  dialog.set(1);
  dialog.set(5);  // back to the last value seen
  queue.run_pending();
  // The step found 5, equal to the last report, so nothing new was reported.
  EXPECT_EQ(reports, std::vector<int>{5});
  // After that step nothing is left pending.
  EXPECT_FALSE(queue.run_pending());
}

TEST_F(TrackerFixture, WritesInsideATrackerAreReportedInTheNextStep) {
  Property<bool> modal{false};
  ChangeTracker<int> first(
      queue, [&] { return dialog.get(); }, [&](const int& value) { modal.set(value != 0); });
  ChangeTracker<bool> second(
      queue, [&] { return modal.get(); },
      [&](const bool& value) { reports.push_back(value ? 1 : 0); });
  dialog.set(2);
  queue.run_pending();
  // The first step ran only the first tracker.
  EXPECT_TRUE(reports.empty());
  queue.run_pending();
  EXPECT_EQ(reports, std::vector<int>{1});
}

TEST_F(TrackerFixture, DestroyedTrackerLeavesTheQueue) {
  {
    ChangeTracker<int> tracker(
        queue, [&] { return dialog.get(); }, [&](const int& value) { reports.push_back(value); });
    dialog.set(1);
    // The write left the tracker's step pending.
    EXPECT_FALSE(queue.empty());
  }
  // Destroying the tracker removed its pending step.
  EXPECT_TRUE(queue.empty());
  EXPECT_FALSE(queue.run_pending());
}

}  // namespace
}  // namespace qm::ui
