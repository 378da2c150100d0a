/*
 * Tests how a dialog hosted in a conditional slot is built, set up, placed and stored. SlotHost
 * declares one dynamic part: a Conditional<CountingDialog> whose DialogSetUp supplies the window
 * state and a callback that places the dialog. CountingDialog writes each step it sees into a
 * shared Journal, along with whether the host's slot already held it at that moment. From the
 * Journal the tests check the order attach, set up, place, then init. They also check that a
 * failed set up is fatal and leaves the slot empty.
 */
#include "client/ui/dialogs/hosted_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/ui/testing/test_window.h"
#include "expect_fatal.h"
#include "ui/model/conditional.h"
#include "ui/model/items.h"

namespace qm::client {
namespace {

// What a counting dialog saw, in order.
struct Journal {
  // Each entry names the step and whether the slot held the dialog at that moment, so the vector
  // records both order and timing.
  std::vector<std::string> steps;
  int built = 0;
  int dropped = 0;
  int updates = 0;
  // When true, set_up returns an error, which the second test expects to be fatal.
  bool fail_set_up = false;
  const WindowStates* states = nullptr;
};

// Declared ahead so SlotHost's Conditional can name the dialog type before its definition.
class CountingDialog;

// Holds one dialog slot the way the workspace does, placing what it hosts.
class SlotHost final : public ui::ComponentOf<SlotHost> {
 public:
  using ComponentOf::ComponentOf;
  static ui::NodeDecl declare_tree() {
    return ui::item<&SlotHost::root>(ui::dynamic<&SlotHost::slot>());
  }
  static constexpr auto dynamic_parts() { return ui::DynamicParts<&SlotHost::slot>{}; }

  Journal* journal = nullptr;
  const WindowStates* states = nullptr;
  ui::EmptyItem root;
  ui::Conditional<CountingDialog> slot{
      DialogSetUp([this]() -> const WindowStates& { return *states; },
                  [this](ui::Component& dialog) {
                    // instance_range(0).end stays 0 until the new dialog is stored in part 0, so
                    // this label shows whether placing happens before storing.
                    journal->steps.push_back(instance_range(0).end == 0 ? "place, slot empty"
                                                                        : "place, stored");
                    // The first test reads this back as item_rect(0).x == 25, which proves the
                    // placement ran.
                    ui::item_geometry(dialog.item_at(0)).x.set(25);
                  })};
};

class CountingDialog final : public ui::ComponentOf<CountingDialog> {
 public:
  explicit CountingDialog(ui::ComponentLinks links)
      : ComponentOf(std::move(links)), journal_(*parent<SlotHost>()->journal) {
    ++journal_.built;
  }
  // The built and dropped counts let a test check that every constructed dialog was destroyed.
  ~CountingDialog() override { ++journal_.dropped; }
  static ui::NodeDecl declare_tree() { return ui::item<&CountingDialog::root>(); }

  void attach(const WindowStates& states) {
    journal_.steps.push_back(stored() ? "attach, stored" : "attach, slot empty");
    journal_.states = &states;
  }
  [[nodiscard]] ui::Result<void> set_up() {
    journal_.steps.push_back(stored() ? "set up, stored" : "set up, slot empty");
    if (journal_.fail_set_up) {
      return ui::make_error_code(ui::errc::no_gui_application);
    }
    return {};
  }
  void init() override { journal_.steps.push_back(stored() ? "init, stored" : "init, slot empty"); }
  // Returning false reports that this refresh built or dropped nothing.
  bool update_dynamic_nodes() override {
    ++journal_.updates;
    return false;
  }

  ui::EmptyItem root;

 private:
  Journal& journal_;
  // True only once the host's part 0, instance 0 weak handle refers to a live dialog.
  [[nodiscard]] bool stored() const { return !parent<SlotHost>()->instance_at(0, 0).expired(); }
};

class HostedDialogTest : public ::testing::Test {
 protected:
  // The slot's lambdas dereference journal and states, so both must be set before the first
  // update.
  HostedDialogTest() {
    host_->journal = &journal_;
    host_->states = &window_->states();
  }

  ui::EventStepQueue steps_;
  std::shared_ptr<MainWindow> window_ = testing::make_test_window(steps_);
  Journal journal_;
  // host_ is declared after journal_ and window_, so it is destroyed first; the dialog's
  // destructor can still write to journal_.
  std::shared_ptr<SlotHost> host_ = ui::make_root<SlotHost>(std::make_shared<ui::TreeContext>());
};

TEST_F(HostedDialogTest, SetsUpBeforeStoringThenAttachesAndUpdatesInTheSamePass) {
  int range_reads = 0;
  ui::Property<unsigned> range;
  range.set_binding([&] {
    ++range_reads;
    return static_cast<unsigned>(host_->instance_range(0).end);
  });
  // The first get evaluates the binding, so range_reads becomes 1.
  EXPECT_EQ(range.get(), 0U);

  host_->slot.condition.set(true);
  // This returns true because the pass built a dialog.
  EXPECT_TRUE(host_->update_dynamic_nodes());
  const std::vector<std::string> order = {"attach, slot empty", "set up, slot empty",
                                          "place, slot empty", "init, stored"};
  EXPECT_EQ(journal_.steps, order);
  EXPECT_EQ(journal_.states, &window_->states()) << "the host's window state";
  EXPECT_EQ(journal_.updates, 1) << "its own conditionals are built in the same pass";
  // Node 1 is the slot's dynamic node.
  EXPECT_EQ(host_->item_rect(1), (ui::ItemRect{})) << "a dynamic node has no rectangle";
  EXPECT_EQ(host_->slot.instance()->item_rect(0).x, 25);
  EXPECT_EQ(range.get(), 1U);
  // Storing the dialog re-evaluates the binding once, so range_reads goes from 1 to 2 and the
  // value from 0 to 1.
  EXPECT_EQ(range_reads, 2) << "the reader of the range is told";

  // A live dialog is only refreshed; a false condition drops it.
  EXPECT_FALSE(host_->update_dynamic_nodes());
  // A second pass only refreshes the live dialog: updates rises to 2 while built stays 1.
  EXPECT_EQ(journal_.updates, 2);
  EXPECT_EQ(journal_.built, 1);
  host_->slot.condition.set(false);
  // This returns true because the pass dropped the dialog.
  EXPECT_TRUE(host_->update_dynamic_nodes());
  EXPECT_EQ(journal_.dropped, 1);
  EXPECT_EQ(range.get(), 0U);
}

TEST_F(HostedDialogTest, AFailingSetUpEndsTheProgramWithNothingStored) {
  journal_.fail_set_up = true;
  host_->slot.condition.set(true);
  EXPECT_FATAL(host_->update_dynamic_nodes(),
               "a dialog could not be set up: " +
                   ui::make_error_code(ui::errc::no_gui_application).message());
  EXPECT_EQ(journal_.steps, (std::vector<std::string>{"attach, slot empty", "set up, slot empty"}));
  EXPECT_EQ(host_->slot.instance(), nullptr);
  // Equal counts show that the dialog built for the failed set up was destroyed rather than kept.
  EXPECT_EQ(journal_.dropped, journal_.built);
}

}  // namespace
}  // namespace qm::client
