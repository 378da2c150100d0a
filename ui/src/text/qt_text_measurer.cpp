#include "ui/text/qt_text_measurer.h"

#include <QTextLayout>
#include <algorithm>

#include "text/fonts.h"

namespace qm::ui {

using detail::make_font;
using detail::to_qstring;

float QtTextMeasurer::line_width(const TextStyle& style, std::string_view line) const {
  QTextLayout layout(to_qstring(line), make_font(style, default_family_));
  TextStyle single = style;
  single.wrap = TextWrap::NoWrap;
  detail::lay_out(layout, single, -1);
  return layout.lineCount() > 0 ? static_cast<float>(layout.lineAt(0).naturalTextWidth()) : 0;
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
  QString s = to_qstring(text);
  s.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(s, make_font(style, default_family_));
  TextStyle wrapping = style;
  wrapping.wrap = TextWrap::WordWrap;
  return detail::lay_out(layout, wrapping, std::max(width, 0.0F));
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
