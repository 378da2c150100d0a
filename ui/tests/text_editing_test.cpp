/*
 * Checks how handle_text_input_key edits a TextInputItem: typed text replacing the selection,
 * cursor moves by character, word and line, deletion of whole characters, and clipboard shortcuts
 * on a MemoryClipboard, read-only inputs included. All positions are UTF-8 byte offsets, so each
 * Cyrillic letter spans two, and next_boundary is tested on its own for how an offset inside a
 * letter is settled. The fixture sets text before selection and counts edited notifications, so a
 * test can tell a change of the text from a move of the selection.
 */
#include "ui/input/text_editing.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/input/clipboard.h"

namespace qm::ui {
namespace {

struct EditingFixture : ::testing::Test {
  TextInputItem input;
  MemoryClipboard clipboard;
  // Rises only when the text changes: cursor moves, copies, a Delete at the end and rejected keys
  // leave it where it is.
  int edits = 0;

  void SetUp() override {
    input.edited.set_handler([this] { ++edits; });
  }
  void start(const std::string& text, int anchor, int cursor) {
    input.text.set(text);
    set_selection(input, anchor, cursor);
  }
  EventResult press(std::string_view text, KeyboardModifiers modifiers = {}) {
    return handle_text_input_key(input, KeyEvent{std::string(text), modifiers}, &clipboard);
  }
};

TEST(TextBoundaries, OffsetsMoveForwardToACharacterBoundary) {
  const std::string text = "aжb";  // ж is two bytes: 1 and 2
  // Offsets are clamped to 0..size: -5 gives 0 and 100 gives 4, the byte length of "aжb".
  EXPECT_EQ(next_boundary(text, -5), 0U);
  EXPECT_EQ(next_boundary(text, 0), 0U);
  EXPECT_EQ(next_boundary(text, 1), 1U);
  EXPECT_EQ(next_boundary(text, 2), 3U);  // inside ж: to its end
  EXPECT_EQ(next_boundary(text, 4), 4U);
  EXPECT_EQ(next_boundary(text, 100), 4U);
}

TEST_F(EditingFixture, TypingReplacesTheSelectionAndMovesTheCursor) {
  start("привет", 0, 4);  // "пр" selected
  EXPECT_EQ(press("Д"), EventResult::Accept);
  EXPECT_EQ(input.text.get(), "Дивет");
  // Д takes two bytes, so the caret ends at 2, with the anchor collapsed onto it.
  EXPECT_EQ(input.cursor_position.get(), 2);
  EXPECT_EQ(input.anchor_position.get(), 2);
  EXPECT_EQ(edits, 1);
}

TEST_F(EditingFixture, CursorKeysMoveByCharacterWordAndLine) {
  struct Case {
    std::string key;
    KeyboardModifiers modifiers;
    int anchor;
    int cursor;
  };
  // From "ab жк|л" (cursor after к, byte 7).
  const Case cases[] = {
      {std::string(key::kLeft), {}, 5, 5},
      {std::string(key::kRight), {}, 9, 9},
      {std::string(key::kLeft), {.shift = true}, 7, 5},
      {std::string(key::kHome), {}, 0, 0},
      {std::string(key::kEnd), {.shift = true}, 7, 9},
      {std::string(key::kLeft), {.control = true}, 3, 3},
      {std::string(key::kRight), {.control = true}, 9, 9},
  };
  // Each case restarts at byte 7, with a, b and the space at 0-2, ж at 3-4, к at 5-6 and л at 7-8:
  // Left gives 5, Right 9, Shift keeps the anchor at 7, and Ctrl+Left stops at 3, where the word
  // starts.
  for (const Case& c : cases) {
    start("ab жкл", 7, 7);
    EXPECT_EQ(press(c.key, c.modifiers), EventResult::Accept);
    EXPECT_EQ(input.anchor_position.get(), c.anchor) << c.key.size();
    EXPECT_EQ(input.cursor_position.get(), c.cursor) << c.key.size();
  }
  EXPECT_EQ(edits, 0);
}

TEST_F(EditingFixture, BackspaceAndDeleteRemoveWholeCharacters) {
  start("aжb", 3, 3);
  EXPECT_EQ(press(key::kBackspace), EventResult::Accept);
  EXPECT_EQ(input.text.get(), "ab");
  EXPECT_EQ(press(key::kDelete), EventResult::Accept);
  EXPECT_EQ(input.text.get(), "a");
  EXPECT_EQ(press(key::kDelete), EventResult::Accept);  // at the end: nothing
  EXPECT_EQ(edits, 2);
}

TEST_F(EditingFixture, ClipboardShortcutsAndSingleLinePaste) {
  start("one two", 0, 3);
  EXPECT_EQ(press("c", {.control = true}), EventResult::Accept);
  EXPECT_EQ(clipboard.text(), "one");
  EXPECT_EQ(press("x", {.control = true}), EventResult::Accept);
  EXPECT_EQ(input.text.get(), " two");
  clipboard.set_text("a\nb\r\n");
  EXPECT_EQ(press("v", {.control = true}), EventResult::Accept);
  EXPECT_EQ(input.text.get(), "a b  two") << "line breaks become spaces";
  EXPECT_EQ(press("a", {.control = true}), EventResult::Accept);
  EXPECT_EQ(selected_text(input), "a b  two");
  EXPECT_EQ(press("q", {.control = true}), EventResult::Reject);
  EXPECT_EQ(press("v", {.alt = true, .control = true}), EventResult::Reject);
}

TEST_F(EditingFixture, ReadOnlyInputsSelectAndCopyButDoNotChange) {
  input.read_only.set(true);
  start("fixed", 0, 5);
  clipboard.set_text("new");
  EXPECT_EQ(press("c", {.control = true}), EventResult::Accept);
  EXPECT_EQ(press("v", {.control = true}), EventResult::Accept);
  EXPECT_EQ(press("x", {.control = true}), EventResult::Accept);
  EXPECT_EQ(press("q"), EventResult::Reject);
  EXPECT_EQ(press(key::kBackspace), EventResult::Reject);
  EXPECT_EQ(input.text.get(), "fixed");
  EXPECT_EQ(clipboard.text(), "fixed");
  EXPECT_EQ(edits, 0);
}

}  // namespace
}  // namespace qm::ui
