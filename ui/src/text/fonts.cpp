#include "text/fonts.h"

#include <QStringList>
#include <QTextOption>
#include <cmath>

#include "ui/text/qt_text_measurer.h"

namespace qm::ui::detail {
namespace {

constexpr qreal kUnboundedWidth = 1e6;

// Named families that an open font of the system packages stands in for, so their text
// looks and measures the same on every machine.
struct PinnedFallback {
  std::string_view family;
  std::string_view fallback;
};
constexpr PinnedFallback kPinnedFallbacks[] = {{"Consolas", kMonospaceFontFamily}};

}  // namespace

qsizetype utf16_offset(std::string_view text, std::size_t byte_offset) {
  return to_qstring(text.substr(0, std::min(byte_offset, text.size()))).size();
}

// Code points of four UTF-8 bytes take two UTF-16 units, all others one.
std::size_t byte_offset(std::string_view text, qsizetype utf16_offset) {
  std::size_t at = 0;
  for (qsizetype units = 0; units < utf16_offset && at < text.size();) {
    units += static_cast<unsigned char>(text[at]) >= 0xF0 ? 2 : 1;
    at = next_code_point(text, at);
  }
  return at;
}

QFont make_font(const TextStyle& style, std::string_view default_family) {
  QFont font;
  const std::string_view family = style.font_family.empty() ? default_family : style.font_family;
  QStringList families{to_qstring(family)};
  for (const PinnedFallback& pinned : kPinnedFallbacks) {
    if (family == pinned.family) {
      families.append(to_qstring(pinned.fallback));
    }
  }
  families.append({to_qstring(kDefaultFontFamily), to_qstring(kEmojiFontFamily)});
  font.setFamilies(families);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(style.font_size))));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(style.font_weight, 1, 1000)));
  if (style.letter_spacing != 0) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.letter_spacing);
  }
  // Metrics must not depend on the screen a window happens to be on.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

float lay_out(QTextLayout& layout, const TextStyle& style, float width) {
  QTextOption option;
  option.setWrapMode(style.wrap == TextWrap::WordWrap && width >= 0
                         ? QTextOption::WrapAtWordBoundaryOrAnywhere
                         : QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  float y = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
      break;
    }
    // Unwrapped lines still need a width to be laid out at all.
    line.setLineWidth(option.wrapMode() != QTextOption::NoWrap ? width : kUnboundedWidth);
    line.setPosition(QPointF(0, y));
    y += static_cast<float>(line.height());
  }
  layout.endLayout();
  return y;
}

}  // namespace qm::ui::detail
