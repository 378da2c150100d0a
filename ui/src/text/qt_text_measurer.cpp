#include "ui/text/qt_text_measurer.h"

#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <utility>

#include "text/fonts.h"

namespace qm::ui {

using detail::make_font;
using detail::to_qstring;

namespace {

// Enough for every text of a few screens of rows; past it the store starts again, so it
// never grows with what was scrolled through.
constexpr std::size_t kMeasurementsKept = 4096;

void mix(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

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

template <class Measure>
float QtTextMeasurer::cached(const TextStyle& style, std::string_view text, float width,
                             Measure measure) const {
  Key key{style, std::string(text), width};
  if (const auto found = measured_.find(key); found != measured_.end()) {
    return found->second;
  }
  if (measured_.size() >= kMeasurementsKept) {
    measured_.clear();
  }
  const float value = measure();
  measured_.emplace(std::move(key), value);
  return value;
}

float QtTextMeasurer::line_width(const TextStyle& style, std::string_view line) const {
  return cached(style, line, -1, [&] {
    QTextLayout layout(to_qstring(line), make_font(style, default_family_));
    TextStyle single = style;
    single.wrap = TextWrap::NoWrap;
    detail::lay_out(layout, single, -1);
    return layout.lineCount() > 0 ? static_cast<float>(layout.lineAt(0).naturalTextWidth()) : 0;
  });
}

float QtTextMeasurer::line_height(const TextStyle& style) const {
  // As the layout stacks lines, so one line and a wrapped paragraph agree.
  QTextLayout layout(QStringLiteral(" "), make_font(style, default_family_));
  TextStyle single = style;
  single.wrap = TextWrap::NoWrap;
  return detail::lay_out(layout, single, -1);
}

float QtTextMeasurer::wrapped_height(const TextStyle& style, std::string_view text,
                                     float width) const {
  width = std::max(width, 0.0F);
  return cached(style, text, width, [&] {
    QString s = to_qstring(text);
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(s, make_font(style, default_family_));
    TextStyle wrapping = style;
    wrapping.wrap = TextWrap::WordWrap;
    return detail::lay_out(layout, wrapping, width);
  });
}

float QtTextMeasurer::min_wrap_width(const TextStyle& style, std::string_view text) const {
  QString s = to_qstring(text);
  s.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(s, make_font(style, default_family_));
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  float widest = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
      break;
    }
    line.setLineWidth(0);  // one word per line
    widest = std::max(widest, static_cast<float>(line.naturalTextWidth()));
  }
  layout.endLayout();
  return widest;
}

float QtTextMeasurer::caret_x(const TextStyle& style, std::string_view text,
                              std::size_t offset) const {
  offset = std::min(offset, text.size());
  const QString before = to_qstring(text.substr(0, offset));
  QTextLayout layout(to_qstring(text), make_font(style, default_family_));
  TextStyle single = style;
  single.wrap = TextWrap::NoWrap;
  detail::lay_out(layout, single, -1);
  return layout.lineCount() > 0
             ? static_cast<float>(layout.lineAt(0).cursorToX(static_cast<int>(before.size())))
             : 0;
}

}  // namespace qm::ui
