/*
 * Exercises the Icon, TextField and Slider widgets inside one Host component, with key and pointer
 * events sent through an InputDispatcher as a window would route them. The fixture builds the tree
 * with a FixedAdvanceMeasurer of 10 px per character and 16 px lines, a MemoryClipboard and an
 * EventStepQueue; DispatchingWindow hands the dispatcher to the tree, so focus changes and clicks
 * reach it. end_step drains the queue, so work deferred to the end of a step, such as caret
 * reports after an outside write, is done before assertions. Tests cover icon lookup, shortcuts in
 * Latin and Russian layouts, password masking and undo, caret scrolling, and the slider's
 * clamping, dragging, keys and accessibility text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/input/clipboard.h"
#include "ui/input/input_dispatcher.h"
#include "ui/input/text_editing.h"
#include "ui/layout/text_limits.h"
#include "ui/model/component.h"
#include "ui/model/item_walk.h"
#include "ui/property/event_step.h"
#include "ui/widgets/icon.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/text_field.h"

namespace qm::ui {
namespace {

// init passes the host to the text field and to the slider; the icon takes no init call.
class Host final : public ComponentOf<Host> {
 public:
  using ComponentOf::ComponentOf;

  WindowItem root;
  Icon icon;
  TextField field;
  Slider slider;

  static NodeDecl declare_tree() {
    return item<&Host::root>(Icon::declare_tree<&Host::icon>(),
                             TextField::declare_tree<&Host::field>(),
                             Slider::declare_tree<&Host::slider>());
  }
  void init() override {
    field.init(*this);
    slider.init(*this);
  }
};

// Gives the tree a window whose only service is the fixture's InputDispatcher, so widgets that ask
// their window for input reach the same dispatcher the tests press keys through. It holds a
// reference, so the dispatcher must outlive it.
class DispatchingWindow final : public WindowAdapter {
 public:
  explicit DispatchingWindow(InputDispatcher& input) : input_(input) {}
  InputDispatcher* input_dispatcher() override { return &input_; }

 private:
  InputDispatcher& input_;
};

struct WidgetFixture : ::testing::Test {
  FixedAdvanceMeasurer measurer{10, 16};
  MemoryClipboard clipboard;
  EventStepQueue queue;
  // Members are built in declaration order: the measurer and clipboard exist before the dispatcher
  // takes their addresses, and the dispatcher before the window adapter that refers to it;
  // destruction runs the other way.
  InputDispatcher input{&measurer, &clipboard};
  std::shared_ptr<Host> host = [this] {
    auto context = std::make_shared<TreeContext>();
    context->step_queue = &queue;
    context->measurer = &measurer;
    context->clipboard = &clipboard;
    context->window = std::make_shared<DispatchingWindow>(input);
    auto made = make_root<Host>(context);
    // init runs once here, before SetUp roots the dispatcher at the host.
    made->init();
    return made;
  }();

  void SetUp() override {
    input.set_root(host);
    // The 400 × 400 root contains every pointer position the tests send.
    host->root.width.set(400);
    host->root.height.set(400);
  }
  void end_step() {
    // Runs queued steps until run_pending reports that none ran, since one step may queue another;
    // assertions after it see all work deferred to the end of a step.
    while (queue.run_pending()) {
    }
  }
};

// Each known name gives an SVG of a fixed byte size, with the 24 × 24 view-box header and a CRLF
// ending. The lookup is exact: a different case, extra spaces, part of a name and the empty name
// all fall back to the hash glyph.
TEST(IconGlyphs, NamesMatchExactlyAndUnknownNamesShowTheHash) {
  const std::pair<const char*, std::size_t> sizes[] = {
      {"plus", 191},       {"settings", 372},  {"link", 281},  {"mic", 252},   {"mic-off", 243},
      {"headphones", 284}, {"sound-off", 294}, {"send", 207},  {"users", 275}, {"arrow", 196},
      {"close", 195},      {"shield", 226},    {"spark", 232}, {"smile", 252}, {"copy", 203},
      {"key", 235},        {"hash", 210}};
  for (const auto& [name, bytes] : sizes) {
    const std::string_view svg = icon_svg_for_name(name);
    EXPECT_EQ(svg.size(), bytes) << name;
    EXPECT_TRUE(svg.starts_with(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"))
        << name;
    EXPECT_TRUE(svg.ends_with("</svg>\r\n")) << name;
  }
  const std::string_view hash = icon_svg_for_name("hash");
  for (const char* other : {"", "Plus", "plus ", " plus", "off", "mic-", "MIC"}) {
    EXPECT_EQ(icon_svg_for_name(other), hash) << '"' << other << '"';
  }
  EXPECT_NE(icon_svg_for_name("mic"), icon_svg_for_name("mic-off"));
}

TEST_F(WidgetFixture, IconFollowsItsName) {
  // An icon with no name yet shows the hash glyph at the default 20 px width.
  EXPECT_EQ(host->icon.image.source.get(), icon_svg_for_name("hash"));
  EXPECT_FLOAT_EQ(host->icon.image.width.get(), 20);
  host->icon.icon_name.set("mic");
  EXPECT_EQ(host->icon.image.source.get(), icon_svg_for_name("mic"));
  host->icon.icon_name.set("mic-off");
  EXPECT_EQ(host->icon.image.source.get(), icon_svg_for_name("mic-off"));
}

TEST_F(WidgetFixture, TextFieldShortcutsWorkInBothLayouts) {
  struct Case {
    const char* key;
    KeyboardModifiers modifiers;
    bool read_only;
    EventResult result;
    const char* text_after;
    const char* clipboard_after;
  };
  constexpr KeyboardModifiers kCtrl{.control = true};
  constexpr KeyboardModifiers kCtrlShift{.control = true, .shift = true};
  constexpr KeyboardModifiers kShift{.shift = true};
  constexpr KeyboardModifiers kCtrlAlt{.alt = true, .control = true};
  const std::string insert(key::kInsert);
  // The text starts as "abc|def" with "def" selected, the clipboard as "XY".
  const std::vector<Case> cases{
      {"v", kCtrl, false, EventResult::Accept, "abcXY", "XY"},
      {"м", kCtrl, false, EventResult::Accept, "abcXY", "XY"},
      {"М", kCtrlShift, false, EventResult::Accept, "abcXY", "XY"},
      {"V", kCtrlShift, false, EventResult::Accept, "abcXY", "XY"},
      {"c", kCtrl, false, EventResult::Accept, "abcdef", "def"},
      {"с", kCtrl, false, EventResult::Accept, "abcdef", "def"},  // Cyrillic es
      {"С", kCtrl, true, EventResult::Accept, "abcdef", "def"},
      {insert.c_str(), kCtrl, false, EventResult::Accept, "abcdef", "def"},
      {"x", kCtrl, false, EventResult::Accept, "abc", "def"},
      {"ч", kCtrl, false, EventResult::Accept, "abc", "def"},
      {insert.c_str(), kShift, false, EventResult::Accept, "abcXY", "XY"},
      // Not taken:
      {"c", kCtrlShift, false, EventResult::Reject, "abcdef", "XY"},
      {"x", kCtrlShift, false, EventResult::Reject, "abcdef", "XY"},
      {"a", kCtrlShift, false, EventResult::Reject, "abcdef", "XY"},
      {"v", kCtrlAlt, false, EventResult::Reject, "abcdef", "XY"},
      {"v", kCtrl, true, EventResult::Reject, "abcdef", "XY"},
      {"x", kCtrl, true, EventResult::Reject, "abcdef", "XY"},
      {insert.c_str(), kShift, true, EventResult::Reject, "abcdef", "XY"},
      {insert.c_str(), kCtrlShift, false, EventResult::Reject, "abcdef", "XY"},
      {"q", kCtrl, false, EventResult::Reject, "abcdef", "XY"},
  };
  TextInputItem& field = host->field.input;
  // Each case resets the text, the selection 3..6 and the clipboard; м, с and ч are the Russian
  // layout's V, C and X, Ctrl+Insert copies and Shift+Insert pastes. Read-only fields still copy
  // but reject cut and paste. Adding Shift turns Ctrl+C, Ctrl+X, Ctrl+A and Ctrl+Insert into
  // rejected keys, while Ctrl+Shift+V still pastes; Ctrl+Alt+V is rejected.
  for (const Case& c : cases) {
    field.read_only.set(c.read_only);
    field.text.set("abcdef");
    host->field.select_range(3, 6);
    clipboard.set_text("XY");
    EXPECT_EQ(field.key_pressed.call(KeyEvent{c.key, c.modifiers}), c.result) << c.key;
    EXPECT_EQ(field.text.get(), c.text_after) << c.key;
    EXPECT_EQ(clipboard.text(), c.clipboard_after) << c.key;
  }
  // Upper-case letters stand for Caps Lock: Ctrl with a, A, ф or Ф selects the whole text from a
  // caret collapsed at 2.
  for (const char* letter : {"a", "A", "ф", "Ф"}) {
    field.text.set("abcdef");
    host->field.select_range(2, 2);
    EXPECT_EQ(field.key_pressed.call(KeyEvent{letter, kCtrl}), EventResult::Accept);
    EXPECT_EQ(selected_text(field), "abcdef") << letter;
  }
}

TEST_F(WidgetFixture, APasswordFieldNeverGivesItsTextAway) {
  TextField& field = host->field;
  field.input.input_type.set(InputType::Password);
  // The field takes focus so that input.key_pressed, not the field's own handler, is the route
  // under test.
  field.focus(*host);
  constexpr KeyboardModifiers kCtrl{.control = true};
  const std::string insert(key::kInsert);
  // Copy and cut in both layouts, Caps Lock on or off: nothing reaches the clipboard.
  for (const char* letter : {"c", "C", "с", "С", "x", "X", "ч", "Ч", insert.c_str()}) {
    field.input.text.set("secret");
    field.select_range(0, 6);
    clipboard.set_text("XY");
    // Copy and cut keys are accepted, yet neither the text nor the clipboard changes.
    EXPECT_EQ(input.key_pressed(KeyEvent{letter, kCtrl}), EventResult::Accept) << letter;
    EXPECT_EQ(field.input.text.get(), "secret") << letter;
    EXPECT_EQ(clipboard.text(), "XY") << letter;
  }
  // Paste still works, by either key.
  for (const KeyEvent& paste : {KeyEvent{"v", kCtrl}, KeyEvent{"м", kCtrl},
                                KeyEvent{insert, KeyboardModifiers{.shift = true}}}) {
    field.input.text.set("secret");
    field.select_range(6, 6);
    EXPECT_EQ(input.key_pressed(paste), EventResult::Accept) << paste.text;
    EXPECT_EQ(field.input.text.get(), "secretXY") << paste.text;
  }
  // Accessibility gets no value from a password field, while its enabled state is still reported.
  EXPECT_EQ(field.a11y_text(A11yTextKind::Value), std::nullopt);
  EXPECT_EQ(field.a11y_text(A11yTextKind::Enabled), "true");
}

TEST_F(WidgetFixture, UndoStepsThroughTheUsersEditsButNotAPasswords) {
  TextField& field = host->field;
  field.focus(*host);
  auto press = [&](std::string_view k, KeyboardModifiers m = {}) {
    return input.key_pressed(KeyEvent{std::string(k), m});
  };
  constexpr KeyboardModifiers kCtrl{.control = true};
  constexpr KeyboardModifiers kCtrlShift{.control = true, .shift = true};
  (void)press("a");
  (void)press("b");
  (void)press("c");
  // Each typed letter is its own undo step: Ctrl+Z takes back c, then Ctrl+я takes back b and
  // leaves the caret at 1.
  EXPECT_EQ(press("z", kCtrl), EventResult::Accept);
  EXPECT_EQ(field.input.text.get(), "ab");
  EXPECT_EQ(press("я", kCtrl), EventResult::Accept);  // the Russian layout's Z
  EXPECT_EQ(field.input.text.get(), "a");
  EXPECT_EQ(field.input.cursor_position.get(), 1);
  // Ctrl+Y and Ctrl+Shift+Z both redo, bringing back b and then c.
  EXPECT_EQ(press("y", kCtrl), EventResult::Accept);
  EXPECT_EQ(press("Z", kCtrlShift), EventResult::Accept);
  EXPECT_EQ(field.input.text.get(), "abc");
  // A new edit drops what could be redone.
  (void)press("z", kCtrl);
  (void)press("d");
  (void)press("y", kCtrl);
  // After z undoes c and d is typed, redo has nothing left, so Ctrl+Y keeps "abd".
  EXPECT_EQ(field.input.text.get(), "abd");

  // A text written from outside is not undone into an older one.
  field.input.text.set("set by the program");
  (void)press("z", kCtrl);
  EXPECT_EQ(field.input.text.get(), "set by the program");

  field.input.input_type.set(InputType::Password);
  field.input.text.set("");
  (void)press("p");
  (void)press("w");
  (void)press("z", kCtrl);
  EXPECT_EQ(field.input.text.get(), "pw");
  // Under the Password type, typed letters add no undo entries, and text_after stays empty.
  EXPECT_TRUE(field.input.history.undo.empty());
  EXPECT_EQ(field.input.history.text_after, "") << "no copy of the password is kept";
}

// Every byte 4 px wide: the mask (three bytes) is wider than a Latin letter, so a caret
// measured on the hidden text would stand in the wrong place.
class ByteWidthMeasurer final : public TextMeasurer {
 public:
  // Counting bytes makes the mask character, three bytes in UTF-8, 12 px wide, against 4 px for a
  // Latin letter.
  float line_width(const TextStyle&, std::string_view line) const override {
    return 4 * static_cast<float>(line.size());
  }
  float line_height(const TextStyle&) const override { return 16; }
  float wrapped_height(const TextStyle&, std::string_view, float) const override { return 16; }
  float min_wrap_width(const TextStyle&, std::string_view) const override { return 0; }
};

TEST_F(WidgetFixture, ThePasswordCaretStandsOnTheMaskAndALongLineScrollsWithIt) {
  TextInputItem& field = host->field.input;
  field.width.set(50);
  field.height.set(20);
  field.text.set("abcdef");
  field.cursor_position.set(2);
  const ByteWidthMeasurer bytes;
  // Plain text: two bytes before the caret give 8 px. Masked: two mask characters of 12 px give
  // 24.
  EXPECT_FLOAT_EQ(caret_position(field, bytes).first, 8);
  field.input_type.set(InputType::Password);
  EXPECT_FLOAT_EQ(caret_position(field, bytes).first, 24);
  // In the masked field x = 37 falls just past three mask characters (36 px), so offset 3 is the
  // nearest stop.
  EXPECT_EQ(offset_at_x(field, bytes, 37), 3U);
  // One mask character stands for each character, not each byte: the two-byte ж and the one-byte a
  // each become one.
  EXPECT_EQ(masked_text("жa"), "\u25CF\u25CF");
  EXPECT_FLOAT_EQ(host->field.preferred_width(bytes), 6 * 12) << "the mask's width";
  // Byte 2, right after ж, maps to byte 3 of the mask, the end of its first character.
  EXPECT_EQ(masked_offset("жa", 2), 3U);

  // Ten characters of 10 px in 50 px: End scrolls the caret into view, Home back.
  field.input_type.set(InputType::Text);
  field.text.set("abcdefghij");
  host->field.focus(*host);
  EXPECT_EQ(input.key_pressed(KeyEvent{std::string(key::kEnd), {}}), EventResult::Accept);
  // Ten 10 px characters make a 100 px line in a 50 px field: End scrolls by 51, so the caret sits
  // at 49, one pixel inside the right edge.
  EXPECT_FLOAT_EQ(field.scroll_x.get(), 51);
  EXPECT_FLOAT_EQ(caret_position(field, measurer).first, 49);
  EXPECT_EQ(input.key_pressed(KeyEvent{std::string(key::kLeft), {}}), EventResult::Accept);
  // Left puts the caret at 90 - 51 = 39, still inside the field.
  EXPECT_FLOAT_EQ(field.scroll_x.get(), 51) << "a caret still in view does not scroll";
  EXPECT_EQ(input.key_pressed(KeyEvent{std::string(key::kHome), {}}), EventResult::Accept);
  EXPECT_FLOAT_EQ(field.scroll_x.get(), 0);
  // A click on the scrolled line hits the character drawn there.
  (void)input.key_pressed(KeyEvent{std::string(key::kEnd), {}});
  const auto origin = item_window_position(host, item_node(*host, &field));
  ASSERT_TRUE(origin);
  // After End scrolls to 51 again, a click 9 px into the field lands at line x 60, the boundary
  // after the sixth character.
  input.pointer_pressed(origin->first + 9, origin->second + 2, PointerButton::Left);
  input.pointer_released(origin->first + 9, origin->second + 2, PointerButton::Left);
  EXPECT_EQ(field.cursor_position.get(), 6);
}

TEST_F(WidgetFixture, TextFieldOperationsAndAccessibility) {
  TextField& field = host->field;
  // A fresh field reports an empty value, enabled and not read-only, and has no label until a
  // placeholder is set.
  EXPECT_EQ(field.a11y_text(A11yTextKind::Value), "");
  EXPECT_EQ(field.a11y_text(A11yTextKind::Enabled), "true");
  EXPECT_EQ(field.a11y_text(A11yTextKind::ReadOnly), "false");
  EXPECT_EQ(field.a11y_text(A11yTextKind::Label), std::nullopt);

  field.input.text.set("0123456789");
  // An end past the text is clamped to its 10 bytes.
  field.select_range(0, 100);
  EXPECT_EQ(selected_text(field.input), "0123456789");
  field.input.text.set("жук");  // two bytes each
  // Offset 1, inside ж, moves forward to 2, its end, and -3 is clamped to 0.
  field.select_range(1, -3);
  EXPECT_EQ(field.input.anchor_position.get(), 2);
  EXPECT_EQ(field.input.cursor_position.get(), 0);

  int edits = 0;
  field.input.edited.set_handler([&] { ++edits; });
  field.replace_text("жук");
  field.replace_text("ж");
  EXPECT_EQ(edits, 2) << "an unchanged text still counts as edited";
  // After replace_text("ж") the anchor stands at 2, the end of the new two-byte text.
  EXPECT_EQ(field.input.anchor_position.get(), 2);

  field.input.placeholder_text.set("Ник");
  EXPECT_EQ(field.a11y_text(A11yTextKind::Label), "Ник");
  field.focus(*host);
  EXPECT_TRUE(field.has_focus());
  // The preferred width follows the one-letter text, 10 px, not the three-letter placeholder's 30.
  EXPECT_FLOAT_EQ(field.preferred_width(measurer), 10);
  EXPECT_FLOAT_EQ(field.size_limits(Orientation::Horizontal, measurer).preferred, 10);
  // Vertically the field is one 16 px line and does not stretch.
  EXPECT_EQ(field.size_limits(Orientation::Vertical, measurer),
            (SizeLimits{.min = 16, .preferred = 16, .stretch = 0}));
}

// A text written from outside (a two-way link, `replace_text`, the composer cleared after a
// send) leaves caret, anchor, scroll and the host's notification as an edit of the user's
// would: 10 px characters in a 50 px field.
TEST_F(WidgetFixture, TextWrittenFromOutsideIsTakenUpAsAnEditIs) {
  struct Case {
    const char* written;
    bool through_replace_text;
    int cursor;
    int anchor;
    float scroll;
    float reported_x;
  };
  // Every case starts from "abcdefghij" with the caret at byte 10 and scroll 51. Shorter text
  // clamps caret and scroll; longer text keeps both. The reported x is the caret's line position
  // less the scroll: 100 - 51 = 49, or, for six characters before byte 11, 60 - 51 = 9.
  const std::vector<Case> cases{
      {"abc", false, 3, 3, 0, 30},                      // shorter: the caret comes back to the end
      {"", true, 0, 0, 0, 0},                           // cleared after a send
      {"abcdefghijklmnopqrst", false, 10, 10, 51, 49},  // longer: the caret stays
      {"aжжжжжжжжжжжжжж", true, 11, 11, 51, 9},         // byte 10 inside a letter: after it
  };
  TextField& field = host->field;
  std::vector<float> reported;
  field.input.cursor_position_changed.set_handler([&](float x, float) { reported.push_back(x); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    field.input.width.set(50);
    field.input.text.set("abcdefghij");
    // Settles the reset text's own step before the caret is moved to the end.
    end_step();
    field.focus(*host);
    (void)input.key_pressed(KeyEvent{std::string(key::kEnd), {}});
    ASSERT_FLOAT_EQ(field.input.scroll_x.get(), 51);
    end_step();
    // Cleared after the End key's step, so the vector holds only what this write reports.
    reported.clear();
    if (c.through_replace_text) {
      field.replace_text(c.written);
    } else {
      field.input.text.set(c.written);
    }
    end_step();
    EXPECT_EQ(field.input.cursor_position.get(), c.cursor);
    EXPECT_EQ(field.input.anchor_position.get(), c.anchor);
    EXPECT_FLOAT_EQ(field.input.scroll_x.get(), c.scroll);
    // Exactly one report per write, counted after the step is drained.
    EXPECT_EQ(reported, (std::vector<float>{c.reported_x}));
  }
  // The user's own edits are reported once, not again after the step.
  reported.clear();
  (void)input.key_pressed(KeyEvent{"q", {}});
  end_step();
  EXPECT_EQ(reported.size(), 1U);
}

TEST_F(WidgetFixture, SliderSetValueClampsAndReportsRealChangesOnly) {
  Slider& s = host->slider;
  std::vector<float> changes;
  s.changed.set_handler([&](float v) { changes.push_back(v); });
  EXPECT_FLOAT_EQ(s.value.get(), 0) << "bound to the minimum";
  // The default range is 0..100. 150 clamps to 100; 100.0000001F is the same float as 100, so
  // nothing changes; -5 clamps to 0; NaN is ignored; two reports in all.
  s.set_value(150);
  s.set_value(100.0000001F);
  s.set_value(-5);
  s.set_value(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(changes, (std::vector<float>{100, 0})) << "not a number leaves the value";
  s.step.set(30);
  s.increment();
  s.increment();
  s.increment();
  s.increment();
  s.decrement();
  s.increment();
  s.increment();
  // With step 30, increments give 30, 60 and 90, then clamp to 100; a decrement gives 70, the next
  // increment 100, and the last one changes nothing, so it is not reported.
  EXPECT_EQ(changes, (std::vector<float>{100, 0, 30, 60, 90, 100, 70, 100}));

  // Written from outside: the handle moves, nobody is told.
  s.value.set(25);
  EXPECT_EQ(changes.size(), 8U);
  host->slider.root.width.set(220);
  host->slider.root.height.set(30);
  // A 220 px root less a 20 px handle leaves a 200 px track, so value 25 puts the handle and the
  // fill's end at 50.
  EXPECT_FLOAT_EQ(s.handle.x.get(), 50);
  EXPECT_FLOAT_EQ(s.fill.width.get(), 50);
  EXPECT_FLOAT_EQ(s.handle.y.get(), 5);

  // An empty range pins the value; the handle, with no place to be, stands at the end.
  s.minimum.set(40);
  s.maximum.set(40);
  s.set_value(10);
  EXPECT_FLOAT_EQ(s.value.get(), 40);
  // With minimum and maximum both 40, any set gives 40, and the handle stands at x 200, the
  // track's end.
  EXPECT_FLOAT_EQ(s.handle.x.get(), 200);
}

TEST_F(WidgetFixture, SliderPointerJumpsDragsAndReleases) {
  Slider& s = host->slider;
  s.root.x.set(0);
  s.root.y.set(100);
  s.root.width.set(220);
  s.root.height.set(20);
  std::vector<float> releases;
  s.released.set_handler([&](float v) { releases.push_back(v); });

  // A click jumps by the pointer's share of the whole width.
  input.pointer_pressed(0, 110, PointerButton::Left);
  EXPECT_FLOAT_EQ(s.value.get(), 0);
  input.pointer_released(0, 110, PointerButton::Left);
  input.pointer_pressed(55, 110, PointerButton::Left);
  // A press at x 55 is a quarter of 220, so the value is 25; the press also focuses the slider.
  EXPECT_FLOAT_EQ(s.value.get(), 25);
  EXPECT_EQ(s.visual_state(), Slider::VisualState::Pressed);
  EXPECT_TRUE(s.focus.has_focus.get());

  // Dragging maps travel over the track (width less the handle) from the press value.
  input.pointer_moved(75, 110);
  // Dragging counts from the press: 20 px over the 200 px track adds 10, giving 35; x 900 clamps
  // to 100; x 45, 10 px left of the press, gives 20.
  EXPECT_FLOAT_EQ(s.value.get(), 35);
  input.pointer_moved(900, 110);
  EXPECT_FLOAT_EQ(s.value.get(), 100);
  input.pointer_moved(45, 110);
  EXPECT_FLOAT_EQ(s.value.get(), 20);
  input.pointer_released(45, 110, PointerButton::Left);
  // Each release reports the value at that moment: 0 for the first click, 20 after the drag.
  EXPECT_EQ(releases, (std::vector<float>{0, 20}));

  // A press inside the handle does not jump.
  const float handle_centre = s.handle.x.get() + 10;
  // At value 20 the handle stands at x 40, so its centre is 50, and a press at 53 leaves the value
  // alone.
  input.pointer_pressed(handle_centre + 3, 110, PointerButton::Left);
  EXPECT_FLOAT_EQ(s.value.get(), 20);
  input.pointer_released(handle_centre + 3, 110, PointerButton::Left);

  // A slider no longer than its handle has nothing to drag along.
  s.root.width.set(20);
  input.pointer_pressed(2, 110, PointerButton::Left);
  const float pressed = s.value.get();
  input.pointer_moved(10, 110);
  // A 20 px root leaves a track of zero length: the drag changes nothing and yields no NaN.
  EXPECT_FLOAT_EQ(s.value.get(), pressed);
  EXPECT_FALSE(std::isnan(s.value.get()));
  input.pointer_released(10, 110, PointerButton::Left);
}

TEST_F(WidgetFixture, SliderKeys) {
  Slider& s = host->slider;
  FocusScopeItem& focus = s.focus;
  auto press = [&](std::string_view k) {
    return focus.key_pressed.call(KeyEvent{std::string(k), {}});
  };
  s.value.set(50);
  EXPECT_EQ(press(key::kRight), EventResult::Accept);
  EXPECT_EQ(press(key::kLeft), EventResult::Accept);
  EXPECT_EQ(press(key::kLeft), EventResult::Accept);
  // With step 1, one Right and two Lefts take 50 to 49; in the horizontal orientation Up and Down
  // are rejected.
  EXPECT_FLOAT_EQ(s.value.get(), 49);
  EXPECT_EQ(press(key::kUp), EventResult::Reject);
  EXPECT_EQ(press(key::kDown), EventResult::Reject);
  EXPECT_EQ(press(key::kEnd), EventResult::Accept);
  EXPECT_FLOAT_EQ(s.value.get(), 100);
  EXPECT_EQ(press(key::kHome), EventResult::Accept);
  EXPECT_FLOAT_EQ(s.value.get(), 0);
  EXPECT_EQ(press("x"), EventResult::Reject);

  std::vector<float> releases;
  s.released.set_handler([&](float v) { releases.push_back(v); });
  EXPECT_EQ(focus.key_released.call(KeyEvent{std::string(key::kHome), {}}), EventResult::Accept);
  EXPECT_EQ(focus.key_released.call(KeyEvent{"x", {}}), EventResult::Accept);
  // Both releases are accepted, but only Home's, a key the slider handles, reports a value.
  EXPECT_EQ(releases, (std::vector<float>{0}));

  s.orientation.set(Orientation::Vertical);
  EXPECT_EQ(press(key::kUp), EventResult::Accept);
  EXPECT_EQ(press(key::kRight), EventResult::Reject);
  // Vertical: Up raises 0 to 1, and Right is rejected.
  EXPECT_FLOAT_EQ(s.value.get(), 1);

  // Focus alone gives the pressed look.
  EXPECT_FLOAT_EQ(s.dot.width.get(), 12);
  s.focus.has_focus.set(true);
  // Focus shrinks the dot from 12 to 10 and gives it the accent colour with alpha 0xCC.
  EXPECT_FLOAT_EQ(s.dot.width.get(), 10);
  EXPECT_EQ(s.dot.background.get(), Brush(Color::from_argb(0xCC0078D4)));

  s.step.set(0);
  // A zero step rejects these keys, Home included; a disabled slider rejects them too and shows
  // the Disabled state.
  EXPECT_EQ(press(key::kUp), EventResult::Reject);
  EXPECT_EQ(press(key::kHome), EventResult::Reject);
  s.step.set(1);
  s.enabled.set(false);
  EXPECT_EQ(press(key::kUp), EventResult::Reject);
  EXPECT_EQ(s.visual_state(), Slider::VisualState::Disabled);
}

TEST_F(WidgetFixture, SliderAccessibility) {
  Slider& s = host->slider;
  s.maximum.set(200);
  s.value.set(37.5F);
  EXPECT_EQ(s.a11y_text(A11yTextKind::Value), "37.5");
  EXPECT_EQ(s.a11y_text(A11yTextKind::ValueMaximum), "200");
  EXPECT_EQ(s.a11y_text(A11yTextKind::ValueStep), "1");
  s.maximum.set(50);
  s.value.set(10);
  // ValueStep is not the step property read back: the step stays 1, yet with maximum 50 it reads
  // 0.5, while ActionIncrement still adds 1.
  EXPECT_EQ(s.a11y_text(A11yTextKind::ValueStep), "0.5");
  EXPECT_EQ(s.a11y_text(A11yTextKind::Orientation), "horizontal");
  s.perform_action(ActionIncrement{});
  EXPECT_FLOAT_EQ(s.value.get(), 11);
  s.perform_action(ActionSetValue{"42.5"});
  EXPECT_FLOAT_EQ(s.value.get(), 42.5F);
  // ActionSetValue parses its text; unparsable text and every NaN spelling leave the value at
  // 42.5.
  for (const char* not_a_number : {"loud", "nan", "NaN", "-nan"}) {
    s.perform_action(ActionSetValue{not_a_number});
    EXPECT_FLOAT_EQ(s.value.get(), 42.5F) << not_a_number;
  }
}

}  // namespace
}  // namespace qm::ui
