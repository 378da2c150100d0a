/*
 * Provides UTF-8 code point stepping, a TextMeasurer base whose caret queries are built on
 * line_width, and a fixed-advance measurer that gives every code point the same width. text_limits
 * turns these measurements into size limits for a text, with lines split at '\n' and words at
 * single spaces.
 */
#include "ui/layout/text_limits.h"

#include <algorithm>
#include <cmath>

namespace qm::ui {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

// Calls f for each piece between separators, empty ones included: "a\n\nb" gives "a", "", "b", and
// an empty text gives one empty piece, which counts as one line.
template <class F>
void for_each_part(std::string_view text, char separator, F&& f) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    f(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) {
      return;
    }
    start = end + 1;
  }
}

}  // namespace

// Steps over one lead byte and its continuation bytes; at or past the end it returns the size.
std::size_t next_code_point(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) {
    return text.size();
  }
  ++offset;
  while (offset < text.size() && is_continuation(text[offset])) {
    ++offset;
  }
  return offset;
}

// Clamps to the size, then backs up to the lead byte of the previous character; 0 stays 0.
std::size_t previous_code_point(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  if (offset == 0) {
    return 0;
  }
  --offset;
  while (offset > 0 && is_continuation(text[offset])) {
    --offset;
  }
  return offset;
}

std::size_t TextMeasurer::next_caret_stop(std::string_view text, std::size_t offset) const {
  return next_code_point(text, offset);
}

std::size_t TextMeasurer::previous_caret_stop(std::string_view text, std::size_t offset) const {
  return previous_code_point(text, offset);
}

// Tries each caret stop and keeps the one whose prefix width is nearest to x; offset 0 wins ties
// and any x at or left of 0. One width measurement per stop.
std::size_t TextMeasurer::offset_at_x(const TextStyle& style, std::string_view line,
                                      float x) const {
  std::size_t best = 0;
  float best_distance = std::abs(x);
  for (std::size_t at = 0; at < line.size();) {
    at = next_caret_stop(line, at);
    const float distance = std::abs(x - line_width(style, line.substr(0, at)));
    if (distance < best_distance) {
      best = at;
      best_distance = distance;
    }
  }
  return best;
}

float TextMeasurer::caret_x(const TextStyle& style, std::string_view line,
                            std::size_t offset) const {
  return line_width(style, line.substr(0, std::min(offset, line.size())));
}

float FixedAdvanceMeasurer::line_width(const TextStyle&, std::string_view line) const {
  return advance_ * static_cast<float>(code_points(line));
}

float FixedAdvanceMeasurer::line_height(const TextStyle&) const { return line_height_; }

// Greedy wrap: a word joins the line while it fits, a separating space costs one advance, and a
// word too wide for an empty line sits alone. Example: advance 1, width 5, "abc de" needs 3+1+2 =
// 6, so 2 lines.
float FixedAdvanceMeasurer::wrapped_height(const TextStyle& style, std::string_view text,
                                           float width) const {
  std::size_t lines = 0;
  for_each_part(text, '\n', [&](std::string_view paragraph) {
    ++lines;
    float line = 0;
    for_each_part(paragraph, ' ', [&](std::string_view word) {
      const float word_width = line_width(style, word);
      const float with_word = line == 0 ? word_width : line + advance_ + word_width;
      if (line > 0 && with_word > width) {
        ++lines;
        line = word_width;
      } else {
        line = with_word;
      }
    });
  });
  return line_height_ * static_cast<float>(lines);
}

float FixedAdvanceMeasurer::min_wrap_width(const TextStyle& style, std::string_view text) const {
  float widest = 0;
  for_each_part(text, '\n', [&](std::string_view paragraph) {
    for_each_part(paragraph, ' ', [&](std::string_view word) {
      widest = std::max(widest, line_width(style, word));
    });
  });
  return widest;
}

SizeLimits text_limits(const TextMeasurer& measurer, const TextStyle& style, std::string_view text,
                       Orientation orientation, float width_limit, float own_width) {
  // Text never stretches.
  SizeLimits limits{.stretch = 0};
  const bool wraps = style.wrap == TextWrap::WordWrap;
  if (orientation == Orientation::Vertical) {
    float height = 0;
    if (wraps) {
      // A negative width_limit means none was given, so own_width is used.
      const float width = width_limit >= 0 ? width_limit : own_width;
      height = measurer.wrapped_height(style, text, std::max(width, 0.0F));
    } else {
      std::size_t lines = 0;
      for_each_part(text, '\n', [&](std::string_view) { ++lines; });
      height = measurer.line_height(style) * static_cast<float>(lines);
    }
    limits.min = limits.preferred = std::ceil(height);
    return limits;
  }
  float widest = 0;
  for_each_part(text, '\n', [&](std::string_view line) {
    widest = std::max(widest, measurer.line_width(style, line));
  });
  limits.preferred = std::ceil(widest);
  if (wraps) {
    limits.min = std::ceil(measurer.min_wrap_width(style, text));
  } else if (style.overflow == TextOverflow::Elide) {
    // Elided text may shrink to the ellipsis's width, but never below its preferred width.
    limits.min = std::min(limits.preferred, std::ceil(measurer.line_width(style, kEllipsis)));
  } else {
    // Text that neither wraps nor elides cannot be narrower than its widest line.
    limits.min = limits.preferred;
  }
  return limits;
}

}  // namespace qm::ui
