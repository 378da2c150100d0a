/*
 * Tests the combo box through a small host component that puts one ComboBox in a window. The box
 * is driven by direct key calls, by pointer and wheel input through an InputDispatcher, and by
 * edits to its device list model. Each fixture test places the box at x 20, y 100, 200 by 32, in a
 * 400 by 400 window and records every selected and warning callback. After each change the tests
 * call settle, so queued property steps run and dynamic parts such as popup rows and the focus
 * ring are rebuilt. The tests pin down how the current index follows the current value by name,
 * how keys, the wheel and the popup choose rows, and what closing the popup leaves behind.
 */
#include "ui/widgets/combo_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/input/input_dispatcher.h"
#include "ui/layout/text_limits.h"
#include "ui/model/item_walk.h"
#include "ui/property/event_step.h"

namespace qm::ui {
namespace {

// Minimal root component: a window item whose tree embeds the combo box's declared nodes at the
// combo member, with the box's dynamic parts joined to the host's list. init hands the host to the
// box.
class ComboHost final : public ComponentOf<ComboHost> {
 public:
  using ComponentOf::ComponentOf;
  WindowItem window;
  ComboBox combo;

  static NodeDecl declare_tree() {
    return item<&ComboHost::window>(ComboBox::declare_tree<&ComboHost::combo>());
  }
  static constexpr auto dynamic_parts() { return ComboBox::dynamic_parts<&ComboHost::combo>(); }
  void init() override { combo.init(*this); }
};

// Window adapter that answers the test's own dispatcher, so popups and focus the box asks for are
// recorded in the same InputDispatcher the tests query.
class PopupWindow final : public WindowAdapter {
 public:
  explicit PopupWindow(InputDispatcher& input) : input_(input) {}
  InputDispatcher* input_dispatcher() override { return &input_; }

 private:
  InputDispatcher& input_;
};

using Devices = VectorModel<std::string>;

struct ComboFixture : ::testing::Test {
  FixedAdvanceMeasurer measurer{7, 15};
  EventStepQueue queue;
  InputDispatcher input{&measurer, nullptr};
  std::shared_ptr<Devices> devices =
      std::make_shared<Devices>(std::vector<std::string>{"По умолчанию", "Mic A", "Mic B"});
  // Built in a lambda so the context can be filled in first; it reads measurer, queue, input and
  // devices, so those members must stay declared above it. The model is set before init, and the
  // box then starts on the first row, as the first test checks.
  std::shared_ptr<ComboHost> host = [this] {
    auto context = std::make_shared<TreeContext>();
    context->measurer = &measurer;
    context->step_queue = &queue;
    context->window = std::make_shared<PopupWindow>(input);
    context->palette.color_scheme.set(ColorScheme::Dark);
    auto made = make_root<ComboHost>(context);
    made->combo.model.set(devices);
    made->init();
    return made;
  }();
  // Bound after host, which it dereferences, so it must stay declared below host.
  ComboBox& box = host->combo;
  std::vector<std::string> selections;
  std::vector<std::string> warnings;

  // Registers the host so pointer and wheel coordinates reach it, and gives the box the rectangle
  // x 20 to 220, y 100 to 132. The point (50, 110) used below falls inside that rectangle.
  void SetUp() override {
    input.set_root(host);
    host->window.width.set(400);
    host->window.height.set(400);
    box.root.x.set(20);
    box.root.y.set(100);
    box.root.width.set(200);
    box.root.height.set(32);
    box.selected.set_handler([this](const std::string& v) { selections.push_back(v); });
    box.warning.set_handler([this](const std::string& w) { warnings.push_back(w); });
    settle();
  }
  // Runs queued property steps until none remain, then rebuilds dynamic nodes so instances such as
  // popup rows and the focus ring match the new state.
  void settle() {
    while (queue.run_pending()) {
    }
    (void)host->update_dynamic_nodes();
  }
  // Calls the box's key handler directly, bypassing the dispatcher, so the box needs no focus.
  EventResult key(std::string_view k) {
    return box.focus.key_pressed.call(KeyEvent{std::string(k), {}});
  }
};

// Arrow keys move one row and clamp at both ends. Each accepted key reports the value even when
// the row does not change: Up on row 0 and the third Down on row 2 each add a repeat.
TEST_F(ComboFixture, SelectionMovesAndAlwaysReports) {
  EXPECT_EQ(box.current_value.get(), "По умолчанию");
  EXPECT_EQ(key(key::kUp), EventResult::Accept);  // first row again: reported again
  EXPECT_EQ(key(key::kDown), EventResult::Accept);
  EXPECT_EQ(key(key::kDown), EventResult::Accept);
  EXPECT_EQ(key(key::kDown), EventResult::Accept);
  EXPECT_EQ(box.current_index.get(), 2);
  EXPECT_EQ(selections, (std::vector<std::string>{"По умолчанию", "Mic A", "Mic B", "Mic B"}));
  EXPECT_EQ(key("x"), EventResult::Reject);

  // A disabled box rejects keys and ignores select_index, so it stays on index 2.
  box.enabled.set(false);
  EXPECT_EQ(key(key::kUp), EventResult::Reject);
  box.select_index(0);
  EXPECT_EQ(box.current_index.get(), 2);
  EXPECT_EQ(box.visual_state(), ComboBox::VisualState::Disabled);
  EXPECT_EQ(box.frame.background.get(), Brush(Color::from_argb(0x0AFFFFFF)));
}

TEST_F(ComboFixture, AnEmptyModelSelectsNothingOrTheFirstRow) {
  devices->set_rows({});
  settle();
  EXPECT_EQ(box.current_index.get(), -1);
  // With no rows, both keys are still accepted, and each one reports an empty string.
  EXPECT_EQ(key(key::kDown), EventResult::Accept);
  EXPECT_EQ(box.current_index.get(), -1);
  EXPECT_EQ(key(key::kUp), EventResult::Accept);
  EXPECT_EQ(box.current_index.get(), 0);
  EXPECT_EQ(selections, (std::vector<std::string>{"", ""}));
}

TEST_F(ComboFixture, IndexFollowsTheValueByNameAndKeepsAnUnknownValue) {
  box.current_value.set("Mic B");  // as a two-way link writes it
  settle();
  EXPECT_EQ(box.current_index.get(), 2);

  box.current_value.set("Gone\nfake line");  // a saved device that is no longer there
  settle();
  EXPECT_EQ(box.current_index.get(), -1);
  EXPECT_EQ(box.current_value.get(), "Gone\nfake line");
  // Exactly one warning is raised, and its text writes the newline as \x0A.
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0],
            "ComboBox: `current-value` was set to \"Gone\\x0Afake line\", which is not in "
            "`model`; the selection was cleared.");

  // Rows that move or vanish take the index along by name, never the value.
  box.current_value.set("Mic B");
  // After the reorder Mic B sits at index 1, and the index follows it there.
  devices->set_rows({"По умолчанию", "Mic B", "Mic A"});
  settle();
  EXPECT_EQ(box.current_index.get(), 1);
  // Erasing that row clears the index but keeps the value. Pushing the row back at the end
  // restores index 2, with no new warning.
  devices->erase(1);
  settle();
  EXPECT_EQ(box.current_index.get(), -1);
  EXPECT_EQ(box.current_value.get(), "Mic B");
  devices->push_back("Mic B");
  settle();
  EXPECT_EQ(box.current_index.get(), 2);
  EXPECT_EQ(warnings.size(), 1U) << "only a written value that no row holds warns";
  EXPECT_TRUE(selections.empty()) << "keeping in step is no selection";
}

// The settings page links the box to the saved device name before the device list is
// known: the first opening shows only the placeholder row, and later lists come reordered.
TEST(ComboBoxLinked, ASavedNameSurvivesThePlaceholderAndAReorderedList) {
  FixedAdvanceMeasurer measurer{7, 15};
  EventStepQueue queue;
  InputDispatcher input{&measurer, nullptr};
  auto devices = std::make_shared<Devices>(std::vector<std::string>{"По умолчанию"});
  Property<std::string> saved{std::string("USB Mic")};
  std::vector<std::string> written;
  auto context = std::make_shared<TreeContext>();
  context->measurer = &measurer;
  context->step_queue = &queue;
  context->window = std::make_shared<PopupWindow>(input);
  auto host = make_root<ComboHost>(context);
  ComboBox& box = host->combo;
  box.warning.set_handler([](const std::string&) {});
  // Linked before the model is set and before init. The box therefore starts with the saved name
  // while only the placeholder row exists, and the name must not be replaced by that row.
  link_two_way(saved, box.current_value);
  box.model.set(devices);
  host->init();
  // Only runs queued steps; this test reads no dynamic instances.
  auto settle = [&] {
    while (queue.run_pending()) {
    }
  };
  settle();
  EXPECT_EQ(box.current_index.get(), -1);
  EXPECT_EQ(saved.get(), "USB Mic");

  // Once the name appears, it is found again each time the list changes: index 2, then index 1
  // after the reorder.
  devices->set_rows({"По умолчанию", "Headset", "USB Mic"});
  settle();
  EXPECT_EQ(box.current_index.get(), 2);
  devices->set_rows({"По умолчанию", "USB Mic", "Headset"});
  settle();
  EXPECT_EQ(box.current_index.get(), 1);
  EXPECT_EQ(saved.get(), "USB Mic");

  // The user's choice is what goes back to the setting.
  box.select_next();
  // select_next moves from row 1 to row 2 and writes Headset back through the link.
  settle();
  EXPECT_EQ(saved.get(), "Headset");
  EXPECT_EQ(box.current_index.get(), 2);
}

TEST_F(ComboFixture, WheelWorksOnlyOnAnActiveBox) {
  // Without focus the wheel is rejected. With focus, deltas of magnitude 2 are rejected while 3
  // moves one row: negative to the next row, positive back.
  EXPECT_EQ(input.wheel(50, 110, 0, -10), EventResult::Reject);
  input.set_focus(host, item_node(*host, &box.focus));
  ASSERT_TRUE(box.has_focus());
  EXPECT_EQ(input.wheel(50, 110, 0, -2), EventResult::Reject);
  EXPECT_EQ(input.wheel(50, 110, 0, 2), EventResult::Reject);
  EXPECT_EQ(input.wheel(50, 110, 0, -3), EventResult::Accept);
  EXPECT_EQ(box.current_index.get(), 1);
  EXPECT_EQ(input.wheel(50, 110, 0, 3), EventResult::Accept);
  EXPECT_EQ(box.current_index.get(), 0);
  settle();
  // The ring instance exists only while the box is focused; clearing focus and settling removes
  // it.
  EXPECT_NE(box.focus_ring.instance(), nullptr) << "an active box shows its ring";
  input.clear_focus();
  settle();
  EXPECT_EQ(box.focus_ring.instance(), nullptr);
}

TEST_F(ComboFixture, ThePopupListsTheRowsAndSelectsByKeysAndClicks) {
  // A press and release inside the box open the popup.
  input.pointer_pressed(50, 110, PointerButton::Left);
  input.pointer_released(50, 110, PointerButton::Left);
  ASSERT_TRUE(box.popup_open());
  const std::shared_ptr<ComboBoxPopup> popup = box.popup();
  ASSERT_NE(popup, nullptr);
  settle();
  // With row 0 current, the popup top is 96, so its first row starts at 96 + 4 = 100, the box's
  // own top. The height is 4 of padding at each end plus 40 per row: 8 + 3 * 40.
  EXPECT_FLOAT_EQ(popup->root.y.get(), 96);
  EXPECT_FLOAT_EQ(popup->root.height.get(), 8 + 3 * 40);
  EXPECT_TRUE(popup->focus.has_focus.get());
  EXPECT_TRUE(box.popup_focused.get());
  EXPECT_TRUE(box.active());
  // One row instance for each of the three model rows.
  EXPECT_EQ(popup->rows.instance_range(), (InstanceRange{0, 3}));

  // Keys select as they move, Return closes.
  auto popup_key = [&](std::string_view k) {
    return popup->focus.key_pressed.call(KeyEvent{std::string(k), {}});
  };
  EXPECT_EQ(popup_key(key::kDown), EventResult::Accept);
  EXPECT_EQ(popup_key("z"), EventResult::Reject);
  // Down has already chosen Mic A while the popup is still open.
  EXPECT_EQ(box.current_value.get(), "Mic A");
  EXPECT_EQ(popup->rows.row_instance(1)->state(), ComboBoxPopupItem::State::Current);
  EXPECT_EQ(popup_key(key::kReturn), EventResult::Accept);
  EXPECT_FALSE(box.popup_open());
  EXPECT_TRUE(input.popups().empty());

  // A row's click selects it and closes the popup.
  box.show_popup();
  settle();
  // Middle of the third row: the popup top, 4 of padding, two rows of 40, then half a row.
  const float row_y = box.popup()->root.y.get() + 4 + 2 * 40 + 20;
  input.pointer_pressed(60, row_y, PointerButton::Left);
  input.pointer_released(60, row_y, PointerButton::Left);
  EXPECT_EQ(box.current_value.get(), "Mic B");
  EXPECT_FALSE(box.popup_open());
  // Return after Down adds no report of its own.
  EXPECT_EQ(selections, (std::vector<std::string>{"Mic A", "Mic B"}));

  // Opening twice keeps one popup; a click outside closes it and goes no further.
  box.show_popup();
  box.show_popup();
  EXPECT_EQ(input.popups().size(), 1U);
  // The press alone closes the popup.
  input.pointer_pressed(390, 390, PointerButton::Left);
  EXPECT_TRUE(input.popups().empty());
}

// However the popup closes, nothing of it stays active: no popup focus, no ring, Expanded
// false and no wheel choice with nothing focused. A choice made in it gives the focus back
// to the box.
TEST_F(ComboFixture, ClosingThePopupLeavesNoFocusBehind) {
  // Each way of closing is paired with whether the box should hold focus afterwards; only the
  // outside click leaves it unfocused.
  enum class Way { Escape, Return, RowClick, OutsideClick };
  struct Case {
    Way way;
    bool box_focused_after;
  };
  for (const Case c : {Case{Way::Escape, true}, Case{Way::Return, true}, Case{Way::RowClick, true},
                       Case{Way::OutsideClick, false}}) {
    SCOPED_TRACE(static_cast<int>(c.way));
    // Each pass starts unfocused on row 0, so the click opens the popup at the same place every
    // time.
    input.clear_focus();
    box.select_index(0);
    settle();
    input.pointer_pressed(50, 110, PointerButton::Left);
    input.pointer_released(50, 110, PointerButton::Left);
    settle();
    ASSERT_TRUE(box.popup_focused.get());
    ASSERT_EQ(box.a11y_text(A11yTextKind::Expanded), "true");
    switch (c.way) {
      case Way::Escape:
      case Way::Return: {
        // Held here, so only the window's record can tell the popup closed.
        const std::shared_ptr<ComboBoxPopup> popup = box.popup();
        const std::string k(c.way == Way::Escape ? key::kEscape : key::kReturn);
        EXPECT_EQ(input.key_pressed(KeyEvent{k, {}}), EventResult::Accept);
        break;
      }
      case Way::RowClick:
        // Middle of row 0: popup top 96, padding 4, half of a 40 row.
        input.pointer_pressed(60, 96 + 4 + 20, PointerButton::Left);
        input.pointer_released(60, 96 + 4 + 20, PointerButton::Left);
        break;
      case Way::OutsideClick:
        input.pointer_pressed(390, 390, PointerButton::Left);
        input.pointer_released(390, 390, PointerButton::Left);
        break;
    }
    settle();
    EXPECT_TRUE(input.popups().empty());
    EXPECT_FALSE(box.popup_open());
    EXPECT_EQ(box.a11y_text(A11yTextKind::Expanded), "false");
    EXPECT_FALSE(box.popup_focused.get());
    EXPECT_EQ(box.has_focus(), c.box_focused_after);
    EXPECT_EQ(box.focus_ring.instance() != nullptr, c.box_focused_after);
    // A wheel turn then shows whether the box kept its focus: only a focused box moves from 0 to 1
    // and makes one report.
    selections.clear();
    EXPECT_EQ(input.wheel(50, 110, 0, -10),
              c.box_focused_after ? EventResult::Accept : EventResult::Reject);
    EXPECT_EQ(box.current_index.get(), c.box_focused_after ? 1 : 0);
    EXPECT_EQ(selections.size(), c.box_focused_after ? 1U : 0U);
  }
}

TEST_F(ComboFixture, ALongListShowsSixRowsScrolledToTheCurrentOne) {
  std::vector<std::string> many;
  for (int i = 0; i < 12; ++i) {
    many.push_back("Device " + std::to_string(i));
  }
  devices->set_rows(many);
  // Twelve rows with row 9 current, so the popup has to scroll.
  box.select_index(9);
  settle();
  box.show_popup();
  settle();
  const std::shared_ptr<ComboBoxPopup> popup = box.popup();
  // Six rows are visible: 8 + 6 * 40 = 248. The list scrolls by 160, four rows of 40, so rows 4 to
  // 9 are shown with row 9 (360 to 400) at the bottom of the 240 view.
  EXPECT_FLOAT_EQ(popup->root.height.get(), 248);
  EXPECT_FLOAT_EQ(popup->list.content.viewport_y.get(), -160);
  // The popup outlives nothing: dropping the host closes it.
  host.reset();
  EXPECT_TRUE(input.popups().empty());
}

TEST_F(ComboFixture, ReturnOpensThePopupAndIsPassedOn) {
  // Return opens the popup yet returns Reject, so the key still goes on to other handlers.
  EXPECT_EQ(key(key::kReturn), EventResult::Reject);
  EXPECT_TRUE(box.popup_open());
}

}  // namespace
}  // namespace qm::ui
