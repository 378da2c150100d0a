#include "text/shaped_lines.h"

#include <QFontInfo>
#include <algorithm>
#include <utility>

#include "text/fonts.h"

namespace qm::ui::detail {
namespace {

// An edited line and its previous state, a label or two measured meanwhile; a long line's
// glyphs are kept for each, so the count stays small.
constexpr std::size_t kLinesKept = 4;

}  // namespace

struct ShapedLines::Entry {
  Entry(const TextStyle& s, QString resolved_face, std::string_view line, const QFont& font)
      : style(s), face(std::move(resolved_face)), text(line), layout(to_qstring(line), font) {}
  // The style without its family: `face` stands for it.
  TextStyle style;
  QString face;
  std::string text;
  QTextLayout layout;
};

ShapedLines::ShapedLines() = default;

ShapedLines::~ShapedLines() = default;

const QString& ShapedLines::face_of(const TextStyle& style, std::string_view default_family) {
  const std::string_view family = style.font_family.empty() ? default_family : style.font_family;
  auto known = faces_.find(family);
  if (known == faces_.end()) {
    // A window's default family and the measurer's may be named apart and still resolve to
    // the same face, which then shapes alike.
    known = faces_.emplace(std::string(family), QFontInfo(make_font(style, family)).family()).first;
  }
  return known->second;
}

const QTextLayout& ShapedLines::line(const TextStyle& style, std::string_view default_family,
                                     std::string_view text) {
  TextStyle single = style;
  single.wrap = TextWrap::NoWrap;
  single.overflow = TextOverflow::Clip;
  const QString& face = face_of(single, default_family);
  single.font_family.clear();
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
    return entry->style == single && entry->face == face && entry->text == text;
  });
  if (found != entries_.end()) {
    std::rotate(entries_.begin(), found, found + 1);
    return entries_.front()->layout;
  }
  // Made before an old one goes: `text` may be a view of its text.
  auto fresh = std::make_unique<Entry>(single, face, text, make_font(style, default_family));
  // Queries and drawing after the layout would otherwise shape the line again each time.
  fresh->layout.setCacheEnabled(true);
  lay_out(fresh->layout, single, -1);
  if (entries_.size() >= kLinesKept) {
    entries_.pop_back();
  }
  entries_.insert(entries_.begin(), std::move(fresh));
  return entries_.front()->layout;
}

}  // namespace qm::ui::detail
