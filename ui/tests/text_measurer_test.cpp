#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/input/text_editing.h"
#include "ui/text/qt_text_measurer.h"

namespace qm::ui {
namespace {

TEST(QtTextMeasurer, MeasuresWithThePinnedFont) {
  const QtTextMeasurer measurer;
  const TextStyle style{.font_size = 13};
  const float one = measurer.line_width(style, "Quillmoor");
  EXPECT_GT(one, 40);
  EXPECT_LT(one, 90);
  EXPECT_NEAR(measurer.line_width(style, "QuillmoorQuillmoor"), 2 * one, 1.0);
  EXPECT_GT(measurer.line_width(TextStyle{.font_size = 26}, "Quillmoor"), 1.8F * one);
  EXPECT_GT(measurer.line_height(style), 13);
  EXPECT_LT(measurer.line_height(style), 24);
  // Cyrillic and emoji have glyphs: neither measures as nothing.
  EXPECT_GT(measurer.line_width(style, "Свой круг"), 30);
  EXPECT_GT(measurer.line_width(style, "🙂"), 8);
}

TEST(QtTextMeasurer, ConsolasIsDrawnInTheMonospacedFontWithCyrillic) {
  const QtTextMeasurer measurer;
  const TextStyle consolas{.font_family = "Consolas", .font_size = 20};
  const TextStyle pinned{.font_family = std::string(kMonospaceFontFamily), .font_size = 20};
  for (const std::string text : {"0123 4567", "Код 5318", "Привет"}) {
    EXPECT_FLOAT_EQ(measurer.line_width(consolas, text), measurer.line_width(pinned, text)) << text;
  }
  // Monospaced, Cyrillic included: no glyph comes from a proportional fallback.
  const float digit = measurer.line_width(consolas, "0");
  EXPECT_GT(digit, 5);
  EXPECT_NEAR(measurer.line_width(consolas, "Привет"), 6 * digit, 0.01);
  EXPECT_NEAR(measurer.line_width(consolas, "щиЖдлю"), 6 * digit, 0.01);
}

TEST(QtTextMeasurer, WrapsAtWordsAndKnowsTheNarrowestBreak) {
  const QtTextMeasurer measurer;
  const TextStyle style{.font_size = 13, .wrap = TextWrap::WordWrap};
  const std::string text = "Свой круг. Без лишнего.";
  const float line = measurer.line_height(style);
  EXPECT_FLOAT_EQ(measurer.wrapped_height(style, text, 1000), line);
  // Words that fit break at the spaces.
  const std::string words = "круг круг круг";
  EXPECT_FLOAT_EQ(
      measurer.wrapped_height(style, words, std::ceil(measurer.line_width(style, "круг"))),
      3 * line);
  EXPECT_FLOAT_EQ(measurer.wrapped_height(style, "a\nb", 1000), 2 * line);
  EXPECT_NEAR(measurer.min_wrap_width(style, text), measurer.line_width(style, "ш"), 0.5)
      << "its widest letter";
  EXPECT_FLOAT_EQ(measurer.caret_x(style, "ab", 0), 0);
  EXPECT_NEAR(measurer.caret_x(style, "круг", 4), measurer.line_width(style, "кр"), 0.5);
}

// A click in a long field lays the line out once and takes the layout's nearest caret stop.
TEST(QtTextMeasurer, AClickInALongFieldLandsOnTheNearestCaretStop) {
  const QtTextMeasurer measurer;
  const TextStyle style{.font_size = 13};
  std::string text;
  while (text.size() < 4096 - 40) {
    text += "Свой круг 👨‍👩‍👧 fine print ";
  }
  text.resize(next_boundary(text, 4096 - 40));
  text += std::string(4096 - text.size(), 'x');
  ASSERT_EQ(text.size(), 4096U);
  TextInputItem field;
  field.text.set(text);
  field.font_size.set(13);
  field.width.set(400);
  field.height.set(24);
  const float line = measurer.line_width(style, text);
  ASSERT_GT(line, 400 * 20);
  for (int click = 0; click < 20; ++click) {
    SCOPED_TRACE(click);
    const float scroll = (line - 400) * static_cast<float>(click) / 19;
    field.scroll_x.set(scroll);
    const float x = 13 + 19.5F * static_cast<float>(click);
    const std::size_t at = offset_at_x(field, measurer, x);
    // On a caret stop, and none nearer to the click on the laid-out line.
    EXPECT_EQ(measurer.next_caret_stop(text, measurer.previous_caret_stop(text, at)), at);
    const float distance = std::abs(measurer.caret_x(style, text, at) - (x + scroll));
    for (const std::size_t other :
         {measurer.previous_caret_stop(text, at), measurer.next_caret_stop(text, at)}) {
      EXPECT_LE(distance, std::abs(measurer.caret_x(style, text, other) - (x + scroll)));
    }
  }
}

// One Backspace, Delete or arrow step crosses a whole emoji sequence.
TEST(QtTextMeasurer, CaretMovesAndDeletionKeepGraphemeClustersWhole) {
  const QtTextMeasurer measurer;
  const std::vector<std::string> sequences{
      "\U0001F44D\U0001F3FD",                                        // thumbs up, skin tone
      "\U0001F1EB\U0001F1EE",                                        // a flag
      "\u2764\uFE0F",                                                // heart, variation selector
      "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",  // family
  };
  TextInputItem input;
  auto press = [&](std::string_view k, KeyboardModifiers modifiers = {}) {
    return handle_text_input_key(input, KeyEvent{std::string(k), modifiers}, nullptr, &measurer);
  };
  for (const std::string& sequence : sequences) {
    SCOPED_TRACE(sequence);
    const std::string text = "a" + sequence + "b";
    const int after = static_cast<int>(1 + sequence.size());
    input.text.set(text);
    set_selection(input, after, after);
    EXPECT_EQ(press(key::kLeft), EventResult::Accept);
    EXPECT_EQ(input.cursor_position.get(), 1);
    EXPECT_EQ(press(key::kRight), EventResult::Accept);
    EXPECT_EQ(input.cursor_position.get(), after);
    set_selection(input, 1, 1);
    EXPECT_EQ(press(key::kRight, KeyboardModifiers{.shift = true}), EventResult::Accept);
    EXPECT_EQ(selected_text(input), sequence);
    set_selection(input, after, after);
    EXPECT_EQ(press(key::kBackspace), EventResult::Accept);
    EXPECT_EQ(input.text.get(), "ab");
    EXPECT_EQ(input.cursor_position.get(), 1);
    input.text.set(text);
    set_selection(input, 1, 1);
    EXPECT_EQ(press(key::kDelete), EventResult::Accept);
    EXPECT_EQ(input.text.get(), "ab");
  }
}

// The narrowest width of a wrapping text is what the painter's line breaking can reach: a
// word that does not fit breaks anywhere, so one letter is as narrow as it gets.
TEST(QtTextMeasurer, TheNarrowestWrapBreaksInsideAWordAsThePainterDoes) {
  const QtTextMeasurer measurer;
  const TextStyle style{.font_size = 13, .wrap = TextWrap::WordWrap};
  const std::string word(60, 'm');
  const SizeLimits limits =
      text_limits(measurer, style, word, Orientation::Horizontal, kNoWidthLimit, 0);
  const float letter = measurer.line_width(style, "m");
  EXPECT_FLOAT_EQ(limits.min, std::ceil(letter));
  EXPECT_LT(limits.min, 120);
  // Laid out at that width it takes one line per letter, none of them wider.
  EXPECT_FLOAT_EQ(measurer.wrapped_height(style, word, limits.min),
                  60 * measurer.line_height(style));
  // At 120 px the word wraps into lines of the letters that fit.
  const auto per_line = static_cast<float>(std::floor(120 / letter));
  EXPECT_FLOAT_EQ(measurer.wrapped_height(style, word, 120),
                  std::ceil(60 / per_line) * measurer.line_height(style));
}

}  // namespace
}  // namespace qm::ui
