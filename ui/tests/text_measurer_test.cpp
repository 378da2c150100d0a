#include <gtest/gtest.h>

#include <string>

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
  const std::string words = "круг круг круг";
  EXPECT_FLOAT_EQ(measurer.wrapped_height(style, words, measurer.min_wrap_width(style, words)),
                  3 * line);
  EXPECT_FLOAT_EQ(measurer.wrapped_height(style, "a\nb", 1000), 2 * line);
  EXPECT_NEAR(measurer.min_wrap_width(style, text), measurer.line_width(style, "лишнего."), 0.5);
  EXPECT_FLOAT_EQ(measurer.caret_x(style, "ab", 0), 0);
  EXPECT_NEAR(measurer.caret_x(style, "круг", 4), measurer.line_width(style, "кр"), 0.5);
}

}  // namespace
}  // namespace qm::ui
