/*
 * Answers text measurements for UTF-8 strings through Qt layouts: line widths, line heights,
 * wrapped heights, minimum wrap widths, caret positions and grapheme caret stops. Single-line
 * questions read the layout kept by `ShapedLines`, and wrapped heights read the one kept by
 * `ShapedParagraphs`, so later drawing can reuse the same shaped text. Numeric answers are also
 * remembered in `measured_`, keyed by style, text and width. Byte offsets are turned into Qt's
 * UTF-16 positions on the way in and back into bytes on the way out.
 */
#include "ui/text/qt_text_measurer.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <utility>

#include "text/fonts.h"
#include "text/shaped_lines.h"
#include "text/shaped_paragraphs.h"

namespace qm::ui {

using detail::byte_offset;
using detail::make_font;
using detail::to_qstring;
using detail::utf16_offset;

namespace {

// Enough for every text of a few screens of rows; past it the store starts again, so it
// never grows with what was scrolled through.
constexpr std::size_t kMeasurementsKept = 4096;
// The width a line height is kept under: no measured width is negative but a line's (-1).
constexpr float kLineHeightWidth = -2;

// Folds `value` into `seed` with shifts of the seed, so the same field values in another order
// hash differently.
void mix(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

// A grapheme boundary next to `offset`, found by `step`; `fallback` past the ends.
template <class Step>
std::size_t grapheme_boundary(std::string_view text, std::size_t offset, std::size_t fallback,
                              Step step) {
  // A fresh finder over the whole text on each call, so each caret step costs time in proportion
  // to the text's length.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, to_qstring(text));
  finder.setPosition(utf16_offset(text, offset));
  const qsizetype boundary = step(finder);
  // Qt answers -1 when no boundary lies in that direction; `fallback` (the text's end or 0) is
  // returned in its place.
  return boundary < 0 ? fallback : byte_offset(text, boundary);
}

}  // namespace

QtTextMeasurer::QtTextMeasurer(std::string default_family)
    : default_family_(std::move(default_family)),
      lines_(std::make_unique<detail::ShapedLines>()),
      paragraphs_(std::make_unique<detail::ShapedParagraphs>()) {}

QtTextMeasurer::~QtTextMeasurer() = default;

const QTextLayout& QtTextMeasurer::laid_out_line(const TextStyle& style,
                                                 std::string_view line) const {
  return lines_->line(style, default_family_, line);
}

// Mixes the text, every style field that changes shaping, the wrap and overflow modes, and the
// width. The width keeps line widths (-1), line heights (-2) and wrapped heights (zero or more)
// apart for the same text.
std::size_t QtTextMeasurer::KeyHash::operator()(const Key& key) const {
  std::size_t seed = std::hash<std::string>{}(key.text);
  mix(seed, std::hash<std::string>{}(key.style.font_family));
  mix(seed, std::hash<float>{}(key.style.font_size));
  mix(seed, std::hash<int>{}(key.style.font_weight));
  mix(seed, std::hash<float>{}(key.style.letter_spacing));
  mix(seed, static_cast<std::size_t>(key.style.wrap));
  mix(seed, static_cast<std::size_t>(key.style.overflow));
  mix(seed, std::hash<float>{}(key.width));
  return seed;
}

// On a hit the stored value is returned without measuring. On a miss `measure` runs once and its
// answer is stored. The key copies `text` into a `std::string` even on a hit.
template <class Measure>
float QtTextMeasurer::cached(const TextStyle& style, std::string_view text, float width,
                             Measure measure) const {
  Key key{style, std::string(text), width};
  if (const auto found = measured_.find(key); found != measured_.end()) {
    return found->second;
  }
  // The whole store is dropped, not one entry, so its size never passes `kMeasurementsKept`; once
  // that happens, every later query is measured again until the store fills up.
  if (measured_.size() >= kMeasurementsKept) {
    measured_.clear();
  }
  const float value = measure();
  measured_.emplace(std::move(key), value);
  return value;
}

// Width -1 marks an unwrapped line width in the store. The value is the first line's natural
// width, or 0 when the layout holds no line.
float QtTextMeasurer::line_width(const TextStyle& style, std::string_view line) const {
  return cached(style, line, -1, [&] {
    const QTextLayout& layout = laid_out_line(style, line);
    return layout.lineCount() > 0 ? static_cast<float>(layout.lineAt(0).naturalTextWidth()) : 0;
  });
}

float QtTextMeasurer::line_height(const TextStyle& style) const {
  // Every row of a list asks it again: kept like a measurement of no text.
  return cached(style, {}, kLineHeightWidth, [&] {
    // As the layout stacks lines, so one line and a wrapped paragraph agree.
    QTextLayout layout(QStringLiteral(" "), make_font(style, default_family_));
    // Wrapping is turned off so that the single space gives exactly one line. Its key is the empty
    // text at -2, so it never meets `line_width(style, "")`, which is kept at -1.
    TextStyle single = style;
    single.wrap = TextWrap::NoWrap;
    return detail::lay_out(layout, single, -1);
  });
}

float QtTextMeasurer::wrapped_height(const TextStyle& style, std::string_view text,
                                     float width) const {
  // Negative widths become 0, so a wrapped height is never laid out as unbounded and never shares
  // a key with the -1 and -2 entries. For example, -5 is measured as 0, which breaks every word.
  width = std::max(width, 0.0F);
  return cached(style, text, width,
                [&] { return paragraphs_->paragraph(style, default_family_, text, width).height; });
}

// Not stored: a layout is built on each call. '\n' becomes a line separator, as in
// `ShapedParagraphs`, so hard breaks end lines the same way. The widest line at width 0 is the
// widest piece the text cannot break further.
float QtTextMeasurer::min_wrap_width(const TextStyle& style, std::string_view text) const {
  QString s = to_qstring(text);
  s.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(s, make_font(style, default_family_));
  // Broken as the painter breaks it: at no width every word breaks anywhere.
  TextStyle wrapping = style;
  wrapping.wrap = TextWrap::WordWrap;
  detail::lay_out(layout, wrapping, 0);
  float widest = 0;
  for (int i = 0; i < layout.lineCount(); ++i) {
    widest = std::max(widest, static_cast<float>(layout.lineAt(i).naturalTextWidth()));
  }
  return widest;
}

float QtTextMeasurer::caret_x(const TextStyle& style, std::string_view line,
                              std::size_t offset) const {
  const QTextLayout& layout = laid_out_line(style, line);
  if (layout.lineCount() == 0) {
    return 0;
  }
  // The offset is clamped to the line first. For example, offset 100 in a 10-byte line puts the
  // caret at the line's end.
  return static_cast<float>(layout.lineAt(0).cursorToX(
      static_cast<int>(utf16_offset(line, std::min(offset, line.size())))));
}

std::size_t QtTextMeasurer::next_caret_stop(std::string_view text, std::size_t offset) const {
  // At or past the end no finder is built, and the answer is the end.
  if (offset >= text.size()) {
    return text.size();
  }
  return grapheme_boundary(text, offset, text.size(),
                           [](QTextBoundaryFinder& f) { return f.toNextBoundary(); });
}

std::size_t QtTextMeasurer::previous_caret_stop(std::string_view text, std::size_t offset) const {
  // At the start the answer is 0 without a finder.
  if (offset == 0) {
    return 0;
  }
  return grapheme_boundary(text, offset, 0,
                           [](QTextBoundaryFinder& f) { return f.toPreviousBoundary(); });
}

std::size_t QtTextMeasurer::offset_at_x(const TextStyle& style, std::string_view line,
                                        float x) const {
  const QTextLayout& layout = laid_out_line(style, line);
  if (layout.lineCount() == 0) {
    return 0;
  }
  // `CursorBetweenCharacters` picks the nearest position between characters. The UTF-16 result is
  // turned back into a byte offset.
  return byte_offset(line, layout.lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters));
}

}  // namespace qm::ui
