/*
 * Drives an InputDispatcher by hand over a fixed board of items and checks where presses, moves,
 * wheel turns and keys end up. Board lays out overlapping touch areas, a clip, a flickable, a text
 * input and a focus scope with a conditionally created Inner component inside, and logs every
 * handler call it gets. The fixture builds the board, creates its dynamic nodes and only then
 * hands it to the dispatcher as root. A fixed-advance measurer turns caret positions into plain
 * arithmetic, and an in-memory clipboard is passed alongside it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/input/clipboard.h"
#include "ui/input/input_dispatcher.h"
#include "ui/layout/text_limits.h"
#include "ui/model/conditional.h"

namespace qm::ui {
namespace {

// Sets all four geometry properties of an item in one call, as x, y, width, height.
void place(ItemGeometry& item, float x, float y, float width, float height) {
  item.x.set(x);
  item.y.set(y);
  item.width.set(width);
  item.height.set(height);
}

// A key handler nested in the board, in a component of its own.
class Inner final : public ComponentOf<Inner> {
 public:
  // Inner accepts only "i" and rejects the rest, so other keys go on to the board's outer scope;
  // it records every key it sees either way.
  explicit Inner(ComponentLinks links) : ComponentOf(std::move(links)) {
    scope.key_pressed.set_handler([this](const KeyEvent& e) {
      keys.push_back("inner " + e.text);
      return e.text == "i" ? EventResult::Accept : EventResult::Reject;
    });
  }
  FocusScopeItem scope;
  std::vector<std::string> keys;
  // Inner's tree is a single focus scope, so set_focus(inner, 0) can only name that scope.
  static NodeDecl declare_tree() { return item<&Inner::scope>(); }
};

class Board final : public ComponentOf<Board> {
 public:
  // The layout: back fills the top-left 200 by 200, front is a 50 square at (50,50) on top of it,
  // the clip is the band y 100 to 150 over the left 100 pixels, the list sits at x 200 with 300 of
  // content in a 100-high view, and the input is at (0,210).
  explicit Board(ComponentLinks links) : ComponentOf(std::move(links)) {
    place(root, 0, 0, 300, 300);
    place(back, 0, 0, 200, 200);
    place(front, 50, 50, 50, 50);
    place(clip, 0, 100, 100, 50);
    place(clipped, 0, 0, 100, 200);
    place(list, 200, 0, 100, 100);
    list.viewport_height.set(300);
    place(input, 0, 210, 100, 20);
    place(outer, 0, 0, 300, 300);
    // Turns the Conditional on, so Inner exists after the fixture's update_dynamic_nodes call; the
    // key test takes it from there with instance().
    inner.condition.set(true);
    front.clicked.set_handler([this] { log.push_back("front clicked"); });
    front.moved.set_handler([this] { log.push_back("front moved"); });
    // Down and up are logged for every button, which is how the right-button press still shows in
    // the log while pressed stays false.
    front.pointer_event.set_handler([this](const PointerEvent& e) {
      log.push_back(e.kind == PointerEventKind::Down ? "front down" : "front up");
    });
    back.clicked.set_handler([this] { log.push_back("back clicked"); });
    clipped.clicked.set_handler([this] { log.push_back("clipped clicked"); });
    // The outer scope encloses every other item, so keys that Inner rejects reach it; it accepts
    // only "o".
    outer.key_pressed.set_handler([this](const KeyEvent& e) {
      log.push_back("outer " + e.text);
      return e.text == "o" ? EventResult::Accept : EventResult::Reject;
    });
  }

  WindowItem root;
  FocusScopeItem outer;
  TouchAreaItem back;
  ClipItem clip;
  TouchAreaItem clipped;
  TouchAreaItem front;
  FlickableItem list;
  TextInputItem input;
  Conditional<Inner> inner;
  std::vector<std::string> log;

  // Front is declared after back and is the one on top in every test, so a press in their overlap
  // reaches front first.
  static NodeDecl declare_tree() {
    return item<&Board::root>(item<&Board::outer>(
        item<&Board::back>(), item<&Board::clip>(item<&Board::clipped>()), item<&Board::front>(),
        item<&Board::list>(), item<&Board::input>(), dynamic<&Board::inner>()));
  }
  static constexpr auto dynamic_parts() { return DynamicParts<&Board::inner>{}; }
};

// Members are built in declaration order, so the measurer and clipboard exist before the
// dispatcher that takes their addresses.
struct InputFixture : ::testing::Test {
  // With a fixed advance of 10, the text test's numbers are plain: x 34 lands on caret 3, x 52
  // past the end on 5, and caret 4 sits at x 40.
  FixedAdvanceMeasurer measurer{10, 16};
  MemoryClipboard clipboard;
  std::shared_ptr<Board> board = [] {
    auto context = std::make_shared<TreeContext>();
    return make_root<Board>(context);
  }();
  InputDispatcher input{&measurer, &clipboard};

  // Builds Inner before the board is handed to the dispatcher as root.
  void SetUp() override {
    (void)board->update_dynamic_nodes();
    input.set_root(board);
  }
  void click(float x, float y) {
    input.pointer_pressed(x, y, PointerButton::Left);
    input.pointer_released(x, y, PointerButton::Left);
  }
};

TEST_F(InputFixture, TheTopmostTouchAreaTakesThePressAndClicksOnReleaseInside) {
  // (60,70) lies in front, whose box starts at (50,50), hence the local press point (10,20).
  input.pointer_pressed(60, 70, PointerButton::Left);
  EXPECT_TRUE(board->front.pressed.get());
  EXPECT_FLOAT_EQ(board->front.pressed_x.get(), 10);
  EXPECT_FLOAT_EQ(board->front.pressed_y.get(), 20);
  // The press holds the pointer: moves go to it even outside.
  input.pointer_moved(160, 70);
  // 160 minus front's x of 50 gives 110, well outside its 50-wide box, yet the held press still
  // delivers the move.
  EXPECT_FLOAT_EQ(board->front.mouse_x.get(), 110);
  input.pointer_moved(70, 70);
  input.pointer_released(70, 70, PointerButton::Left);
  EXPECT_FALSE(board->front.pressed.get());
  // The click comes after up, and only because the release at (70,70) is inside front.
  EXPECT_EQ(board->log, (std::vector<std::string>{"front down", "front moved", "front moved",
                                                  "front up", "front clicked"}));

  // Released outside: no click. The right button presses nothing.
  board->log.clear();
  input.pointer_pressed(60, 70, PointerButton::Left);
  // Released at (150,70), outside front: down and up are logged but there is no click.
  input.pointer_released(150, 70, PointerButton::Left);
  // A right press still logs down and up through pointer_event but never sets pressed or clicks.
  input.pointer_pressed(60, 70, PointerButton::Right);
  EXPECT_FALSE(board->front.pressed.get());
  input.pointer_released(60, 70, PointerButton::Right);
  EXPECT_EQ(board->log,
            (std::vector<std::string>{"front down", "front up", "front down", "front up"}));

  // Below the front area, the one under it; a disabled area lets the press through.
  board->log.clear();
  board->front.enabled.set(false);
  // With front disabled, the press at (60,70) falls through to back below it.
  click(60, 70);
  click(10, 10);
  EXPECT_EQ(board->log, (std::vector<std::string>{"back clicked", "back clicked"}));
}

TEST_F(InputFixture, ClippingHidesWhatLiesOutsideTheClip) {
  click(50, 120);  // inside the clip
  // y 170 is below the clip's band, so the hit goes to back, which reaches down to y 200.
  click(50, 170);  // the clipped area's own box, but outside its clip
  EXPECT_EQ(board->log, (std::vector<std::string>{"clipped clicked", "back clicked"}));
}

TEST_F(InputFixture, EveryAreaUnderThePointerIsHoveredDownToAModalOne) {
  // The area under the pointer and the one around it are both hovered, each with coordinates in
  // its own frame: 60 in back, 60 minus 50 in front.
  input.pointer_moved(60, 60);
  EXPECT_TRUE(board->front.has_hover.get());
  EXPECT_TRUE(board->back.has_hover.get()) << "the area around stays hovered";
  EXPECT_FLOAT_EQ(board->front.mouse_x.get(), 10);
  EXPECT_FLOAT_EQ(board->back.mouse_x.get(), 60);
  input.pointer_moved(10, 10);
  EXPECT_FALSE(board->front.has_hover.get());
  EXPECT_TRUE(board->back.has_hover.get());
  // Leaving the window clears every hover.
  input.pointer_left();
  EXPECT_FALSE(board->back.has_hover.get());

  // A modal area hides what lies below it from the pointer and takes the wheel.
  EXPECT_EQ(input.wheel(60, 60, 0, -30), EventResult::Reject);
  // Once modal, front hides back from hover and accepts the wheel even with no scroll handler set.
  board->front.modal.set(true);
  input.pointer_moved(60, 60);
  EXPECT_TRUE(board->front.has_hover.get());
  EXPECT_FALSE(board->back.has_hover.get());
  EXPECT_EQ(input.wheel(60, 60, 0, -30), EventResult::Accept);
}

TEST_F(InputFixture, ThePointerTakesTheShapeOfWhatIsOnTop) {
  std::vector<MouseCursor> shown;
  // The callback hears only changes: the held move to (10,10) adds nothing, and the release and
  // the leave together add a single Default.
  input.on_mouse_cursor_changed([&](MouseCursor c) { shown.push_back(c); });
  board->front.mouse_cursor.set(MouseCursor::Pointer);
  input.pointer_moved(60, 60);   // the front area
  input.pointer_moved(10, 10);   // the back one, default
  // (20,215) lies in the text input, which shows the text shape.
  input.pointer_moved(20, 215);  // the text input
  input.pointer_moved(60, 60);
  input.pointer_pressed(60, 60, PointerButton::Left);
  input.pointer_moved(10, 10);  // held by the press
  EXPECT_EQ(input.mouse_cursor(), MouseCursor::Pointer);
  input.pointer_released(10, 10, PointerButton::Left);
  input.pointer_left();
  EXPECT_EQ(shown,
            (std::vector<MouseCursor>{MouseCursor::Pointer, MouseCursor::Default, MouseCursor::Text,
                                      MouseCursor::Pointer, MouseCursor::Default}));
}

TEST_F(InputFixture, WheelScrollsTheFlickableWithinItsRangeUnlessAnAreaTakesIt) {
  // The list scrolls between viewport_y 0 and -200, its 300 of content less its 100-high view: the
  // second -150 stops at -200 and the +500 comes back to 0.
  EXPECT_EQ(input.wheel(250, 50, 0, -150), EventResult::Accept);
  EXPECT_FLOAT_EQ(board->list.viewport_y.get(), -150);
  EXPECT_EQ(input.wheel(250, 50, 0, -150), EventResult::Accept);
  EXPECT_FLOAT_EQ(board->list.viewport_y.get(), -200);
  EXPECT_EQ(input.wheel(250, 50, 0, 500), EventResult::Accept);
  EXPECT_FLOAT_EQ(board->list.viewport_y.get(), 0);
  // Nothing to scroll sideways; nothing scrollable elsewhere.
  EXPECT_EQ(input.wheel(250, 50, 30, 0), EventResult::Reject);
  EXPECT_EQ(input.wheel(10, 10, 0, 30), EventResult::Reject);

  std::vector<float> seen;
  board->front.scroll_event.set_handler([&](const ScrollEvent& e) {
    seen.push_back(e.delta_y);
    return e.delta_y > 0 ? EventResult::Accept : EventResult::Reject;
  });
  // Front's handler decides for itself: it accepts positive deltas, and the rejected -5 finds no
  // flickable under (60,60), so the result is Reject.
  EXPECT_EQ(input.wheel(60, 60, 0, 5), EventResult::Accept);
  EXPECT_EQ(input.wheel(60, 60, 0, -5), EventResult::Reject);
  EXPECT_EQ(seen, (std::vector<float>{5, -5}));
}

TEST_F(InputFixture, KeysGoToTheFocusedItemThenOutwardThroughItsScopes) {
  EXPECT_EQ(input.key_pressed(KeyEvent{"i", {}}), EventResult::Reject) << "nothing focused";
  const std::shared_ptr<Inner> inner = board->inner.instance();
  // Index 0 names the only item in Inner's tree, its focus scope.
  input.set_focus(inner, 0);
  EXPECT_TRUE(inner->scope.has_focus.get());
  EXPECT_EQ(input.key_pressed(KeyEvent{"i", {}}), EventResult::Accept);
  // "o" is rejected by Inner and passes outward to the outer scope, which accepts it; "x" is
  // rejected by both and comes back as Reject.
  EXPECT_EQ(input.key_pressed(KeyEvent{"o", {}}), EventResult::Accept);
  EXPECT_EQ(input.key_pressed(KeyEvent{"x", {}}), EventResult::Reject);
  EXPECT_EQ(inner->keys, (std::vector<std::string>{"inner i", "inner o", "inner x"}));
  EXPECT_EQ(board->log, (std::vector<std::string>{"outer o", "outer x"}));

  // Focus moves: the old item learns it lost it.
  input.set_focus(board, 1);
  // Index 1 names the outer scope in the board's tree; the inner scope loses has_focus.
  EXPECT_FALSE(inner->scope.has_focus.get());
  EXPECT_TRUE(board->outer.has_focus.get());
  // A disabled scope does not take it.
  board->outer.enabled.set(false);
  // Focus goes back to Inner first, so the next call, to the disabled outer scope, has to leave it
  // there.
  input.set_focus(inner, 0);
  input.set_focus(board, 1);
  EXPECT_TRUE(inner->scope.has_focus.get());
}

TEST_F(InputFixture, PressingATextInputFocusesItAndPlacesTheCursor) {
  board->input.text.set("hello");
  // At 10 pixels a character, x 34 is 3.4 characters in, which gives caret 3, between "hel" and
  // "lo".
  input.pointer_pressed(34, 215, PointerButton::Left);
  EXPECT_TRUE(board->input.has_focus.get());
  EXPECT_EQ(board->input.cursor_position.get(), 3);
  input.pointer_moved(52, 215);  // drag-selects
  input.pointer_released(52, 215, PointerButton::Left);
  // The press fixed the anchor at 3, and the drag to x 52, past the 5 characters, moved the caret
  // to 5, selecting "lo".
  EXPECT_EQ(board->input.anchor_position.get(), 3);
  EXPECT_EQ(board->input.cursor_position.get(), 5);

  // Typing goes to the focused input and reports where the caret went; Return accepts.
  std::vector<float> carets;
  board->input.cursor_position_changed.set_handler([&](float x, float) { carets.push_back(x); });
  int accepted = 0;
  board->input.accepted.set_handler([&] { ++accepted; });
  // Typing replaces the selection "lo" with "p", giving "help" with the caret at 4, which is x 40.
  EXPECT_EQ(input.key_pressed(KeyEvent{"p", {}}), EventResult::Accept);
  EXPECT_EQ(input.key_pressed(KeyEvent{std::string(key::kReturn), {}}), EventResult::Accept);
  EXPECT_EQ(board->input.text.get(), "help");
  EXPECT_EQ(accepted, 1);
  // Return accepts without moving the caret, so only the move from typing is reported.
  EXPECT_EQ(carets, (std::vector<float>{40}));
}

}  // namespace
}  // namespace qm::ui
