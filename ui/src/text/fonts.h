#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <cstddef>
#include <string_view>

#include "ui/layout/text_limits.h"

namespace qm::ui::detail {

[[nodiscard]] inline QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Qt's positions in a string are UTF-16 units; ours are UTF-8 bytes. Both clamp to the text.
[[nodiscard]] qsizetype utf16_offset(std::string_view text, std::size_t byte_offset);
[[nodiscard]] std::size_t byte_offset(std::string_view text, qsizetype utf16_offset);

// Pixel sizes are whole: every size the screens use is.
[[nodiscard]] QFont make_font(const TextStyle& style, std::string_view default_family);

// Lays `text` out in lines no wider than `width` (unbounded when negative), breaking at word
// boundaries when the style wraps; lines stack from y 0. Answers the total height.
float lay_out(QTextLayout& layout, const TextStyle& style, float width);

}  // namespace qm::ui::detail
