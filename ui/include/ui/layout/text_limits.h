#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/layout/size_limits.h"

namespace qm::ui {

enum class TextWrap : std::uint8_t { NoWrap, WordWrap };
enum class TextOverflow : std::uint8_t { Clip, Elide };

// The text settings that decide a text's measured size.
struct TextStyle {
  std::string font_family{};
  float font_size = 12;
  int font_weight = 400;
  float letter_spacing = 0;
  TextWrap wrap = TextWrap::NoWrap;
  TextOverflow overflow = TextOverflow::Clip;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Text measurement as the platform's fonts answer it. Lines handed to `line_width` carry
// no line breaks.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  [[nodiscard]] virtual float line_width(const TextStyle& style, std::string_view line) const = 0;
  [[nodiscard]] virtual float line_height(const TextStyle& style) const = 0;
  // Height of `text` broken at word boundaries to fit `width`.
  [[nodiscard]] virtual float wrapped_height(const TextStyle& style, std::string_view text,
                                             float width) const = 0;
  // The narrowest width `text` can be broken to; 0 when the measurer cannot tell.
  [[nodiscard]] virtual float min_wrap_width(const TextStyle& style,
                                             std::string_view text) const = 0;

  // Where a caret may stand in `text`, as byte offsets: the stop after and the stop before
  // `offset` (the end and 0 at the ends). A step of the caret, a deletion and a selection
  // cross one stop. By default every code point; a measurer that knows the grapheme
  // clusters keeps an emoji sequence or a letter with its marks in one piece.
  [[nodiscard]] virtual std::size_t next_caret_stop(std::string_view text,
                                                    std::size_t offset) const;
  [[nodiscard]] virtual std::size_t previous_caret_stop(std::string_view text,
                                                        std::size_t offset) const;
  // The caret stop of `line`, laid out on one line from x 0, nearest to `x`. By default
  // measured stop by stop.
  [[nodiscard]] virtual std::size_t offset_at_x(const TextStyle& style, std::string_view line,
                                                float x) const;
  // The caret's x before byte `offset` of `line` laid out on one line. By default the width
  // of the text before it.
  [[nodiscard]] virtual float caret_x(const TextStyle& style, std::string_view line,
                                      std::size_t offset) const;
};

// The code point boundaries after and before `offset` of UTF-8 `text`.
[[nodiscard]] std::size_t next_code_point(std::string_view text, std::size_t offset);
[[nodiscard]] std::size_t previous_code_point(std::string_view text, std::size_t offset);

// Every code point advances by the same width; words break at spaces. For tests and for
// headless layout where real fonts do not matter.
class FixedAdvanceMeasurer final : public TextMeasurer {
 public:
  FixedAdvanceMeasurer(float advance, float line_height)
      : advance_(advance), line_height_(line_height) {}

  float line_width(const TextStyle& style, std::string_view line) const override;
  float line_height(const TextStyle& style) const override;
  float wrapped_height(const TextStyle& style, std::string_view text, float width) const override;
  float min_wrap_width(const TextStyle& style, std::string_view text) const override;

 private:
  float advance_;
  float line_height_;
};

// Drawn in place of the cut-off part of an eliding text.
inline constexpr std::string_view kEllipsis = "\u2026";

inline constexpr float kNoWidthLimit = -1;

// The limits of a text item. Horizontally: preferred is the widest hard line, min is the
// preferred width for plain text, at most the width of the ellipsis for eliding text and the
// narrowest break for wrapping text. Vertically: the height laid out at `width_limit` (the
// item's own width when no limit is given) for wrapping text, line by line otherwise.
// Everything is rounded up to whole pixels; text does not stretch.
[[nodiscard]] SizeLimits text_limits(const TextMeasurer& measurer, const TextStyle& style,
                                     std::string_view text, Orientation orientation,
                                     float width_limit, float own_width);

}  // namespace qm::ui
