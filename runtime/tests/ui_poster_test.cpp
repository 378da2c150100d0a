/*
 * Tests `UiDispatcher` and its `UiPoster`, which hand closures to the Qt event loop. Each closure
 * captures a shared `Record`, so `use_count` shows whether a closure is still held, and `ran`
 * shows the order of the closures that did run. A closure that also calls `quit` ends `exec`, so
 * each test stops right after its last post. Closures are dropped with no application, after the
 * loop ends, or when their dispatcher goes. A hold delays them until it ends.
 */
#include "runtime/ui_poster.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <thread>
#include <vector>

namespace qm::runtime {
namespace {

// What the closures did, and on which thread; shared so a test can see when captures go.
struct Record {
  std::vector<int> ran;
  std::vector<std::thread::id> threads;
};

// The returned closure owns a copy of `record`, so each closure still queued adds one to
// `use_count`.
Closure note(const std::shared_ptr<Record>& record, int id) {
  return [record, id] {
    record->ran.push_back(id);
    record->threads.push_back(std::this_thread::get_id());
  };
}

Closure note_and_quit(const std::shared_ptr<Record>& record, int id) {
  return [record, id] {
    record->ran.push_back(id);
    record->threads.push_back(std::this_thread::get_id());
    QCoreApplication::quit();
  };
}

// `QCoreApplication` keeps references to `argc` and `argv`, so they are members declared before
// `app_` and outlive it. `dispatcher_` is built after `app_` and destroyed before it.
class WithApplication : public ::testing::Test {
 protected:
  int argc_ = 1;
  char name_[14] = "runtime_tests";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
  UiDispatcher dispatcher_;
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

TEST(UiPoster, DropsClosuresWhenNoApplicationExists) {
  auto record = std::make_shared<Record>();
  UiDispatcher dispatcher;
  dispatcher.poster().post(note(record, 1));
  UiPoster().post(note(record, 2));
  EXPECT_EQ(record.use_count(), 1);  // captures released at once
  EXPECT_TRUE(record->ran.empty());
}

TEST_F(WithApplication, RunsClosuresFromAnyThreadOnTheUiThreadInOrder) {
  // The worker is joined before `exec`, so all three closures are queued before the loop starts.
  std::thread worker([poster = dispatcher_.poster(), record = record_] {
    poster.post(note(record, 1));
    poster.post(note(record, 2));
    poster.post(note_and_quit(record, 3));
  });
  worker.join();
  QCoreApplication::exec();

  EXPECT_EQ(record_->ran, (std::vector<int>{1, 2, 3}));
  for (auto thread : record_->threads) EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST_F(WithApplication, DropsClosuresOnceTheLoopHasEndedOrTheDispatcherIsGone) {
  auto poster = dispatcher_.poster();
  poster.post(note_and_quit(record_, 1));
  QCoreApplication::exec();
  ASSERT_EQ(record_->ran, (std::vector<int>{1}));

  poster.post(note(record_, 2));  // after the loop has ended
  // A count of 1 means the closure posted after the loop ended was released without being kept.
  EXPECT_EQ(record_.use_count(), 1);

  auto pending = std::make_shared<Record>();
  {
    UiDispatcher short_lived;
    short_lived.poster().post(note(pending, 3));
    // The queued closure holds the second reference; destroying `short_lived` releases it unrun.
    EXPECT_EQ(pending.use_count(), 2);  // queued
  }
  EXPECT_EQ(pending.use_count(), 1);
  EXPECT_TRUE(pending->ran.empty());
}

TEST_F(WithApplication, HeldClosuresRunAfterTheHoldEndsInOrder) {
  auto poster = dispatcher_.poster();
  {
    // While `modal` lives, posted closures wait, even through the nested `processEvents`.
    auto modal = dispatcher_.hold();
    poster.post(note(record_, 1));
    poster.post(note(record_, 2));
    QCoreApplication::processEvents();  // a nested loop, as a modal box runs
    EXPECT_TRUE(record_->ran.empty());
  }
  poster.post(note_and_quit(record_, 3));
  QCoreApplication::exec();
  EXPECT_EQ(record_->ran, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace qm::runtime
