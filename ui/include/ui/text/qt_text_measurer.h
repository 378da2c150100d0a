#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/layout/text_limits.h"

class QTextLayout;

namespace qm::ui {

namespace detail {
class ShapedLines;
class ShapedParagraphs;
}  // namespace detail

// The family used when a text names none: an open font shipped with the system packages,
// so text looks and measures the same on every machine. Colour emoji come from the emoji
// font behind it.
inline constexpr std::string_view kDefaultFontFamily = "Inter";
inline constexpr std::string_view kEmojiFontFamily = "Noto Color Emoji";
// Stands in for the monospaced "Consolas" where that is absent; it has Cyrillic.
inline constexpr std::string_view kMonospaceFontFamily = "DejaVu Sans Mono";

// Measures text with the platform's fonts through Qt's text layout; the painter lays text
// out the same way, so measured and drawn sizes agree. Line widths and wrapped heights are
// kept by text, font and width, so a text that did not change is never laid out twice (the
// most recent few thousand measurements). Needs a QGuiApplication. UI thread only.
class QtTextMeasurer final : public TextMeasurer {
 public:
  explicit QtTextMeasurer(std::string default_family = std::string(kDefaultFontFamily));
  ~QtTextMeasurer() override;
  QtTextMeasurer(const QtTextMeasurer&) = delete;
  QtTextMeasurer& operator=(const QtTextMeasurer&) = delete;

  float line_width(const TextStyle& style, std::string_view line) const override;
  float line_height(const TextStyle& style) const override;
  float wrapped_height(const TextStyle& style, std::string_view text, float width) const override;
  float min_wrap_width(const TextStyle& style, std::string_view text) const override;
  // Grapheme cluster boundaries.
  std::size_t next_caret_stop(std::string_view text, std::size_t offset) const override;
  std::size_t previous_caret_stop(std::string_view text, std::size_t offset) const override;
  // One layout of the line, asked for its nearest cursor position.
  std::size_t offset_at_x(const TextStyle& style, std::string_view line, float x) const override;
  float caret_x(const TextStyle& style, std::string_view line, std::size_t offset) const override;

  // The lines this measurer laid out last, for a painter that draws them: a line measured
  // and drawn is shaped once.
  [[nodiscard]] detail::ShapedLines& shaped_lines() const { return *lines_; }
  // The wrapped texts this measurer laid out last, for a painter that draws them.
  [[nodiscard]] detail::ShapedParagraphs& shaped_paragraphs() const { return *paragraphs_; }

 private:
  struct Key {
    TextStyle style;
    std::string text;
    // Negative for a line width, which no width limits.
    float width = -1;

    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };

  template <class Measure>
  float cached(const TextStyle& style, std::string_view text, float width, Measure measure) const;

  // The last few single lines measured stay laid out while their text and style do: a
  // click, the caret's following of it and the field's width lay a long line out once, and
  // repeated clicks not at all.
  const QTextLayout& laid_out_line(const TextStyle& style, std::string_view line) const;

  std::string default_family_;
  mutable std::unordered_map<Key, float, KeyHash> measured_;
  std::unique_ptr<detail::ShapedLines> lines_;
  std::unique_ptr<detail::ShapedParagraphs> paragraphs_;
};

}  // namespace qm::ui
