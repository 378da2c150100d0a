/*
 * Builds word-wrapped, shaped `QTextLayout`s and their heights on request and keeps them in two
 * hash maps. A hit in `recent_` is returned as it is. A hit in `older_` is moved into `recent_`. A
 * miss is shaped anew. When `recent_` is full, it replaces `older_` as a whole, and whatever
 * `older_` held is destroyed. Wrap and overflow are left out of the key because every paragraph is
 * laid out with word wrap.
 */
#include "text/shaped_paragraphs.h"

#include <functional>
#include <utility>

#include "text/fonts.h"

namespace qm::ui::detail {
namespace {

// Rows of a tall window and their neighbours, a few times over; glyphs are kept for each.
constexpr std::size_t kParagraphsKept = 48;

void mix(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

// Mixes each key field. Equal keys give equal hashes because every field compared by `operator==`
// is hashed.
std::size_t ShapedParagraphs::KeyHash::operator()(const Key& key) const {
  std::size_t seed = std::hash<std::string>{}(key.text);
  mix(seed, std::hash<std::string>{}(key.family));
  mix(seed, std::hash<float>{}(key.font_size));
  mix(seed, std::hash<int>{}(key.font_weight));
  mix(seed, std::hash<float>{}(key.letter_spacing));
  mix(seed, std::hash<float>{}(key.width));
  return seed;
}

const ShapedParagraph& ShapedParagraphs::paragraph(const TextStyle& style,
                                                   std::string_view default_family,
                                                   std::string_view text, float width) {
  // An empty family becomes `default_family`, so a style that names the default family and one
  // that names none share an entry. The match is by name, not by the face it resolves to.
  Key key{.family = std::string(style.font_family.empty() ? default_family : style.font_family),
          .font_size = style.font_size,
          .font_weight = style.font_weight,
          .letter_spacing = style.letter_spacing,
          .width = width,
          .text = std::string(text)};
  if (const auto found = recent_.find(key); found != recent_.end()) {
    return *found->second;
  }
  std::unique_ptr<ShapedParagraph> kept;
  // Ownership moves with the `unique_ptr`, so the already shaped layout is reused without being
  // shaped again.
  if (const auto found = older_.find(key); found != older_.end()) {
    kept = std::move(found->second);
    older_.erase(found);
  } else {
    QString s = to_qstring(text);
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    kept = std::make_unique<ShapedParagraph>();
    kept->layout.setText(s);
    kept->layout.setFont(make_font(style, default_family));
    // Drawing after the layout would otherwise shape the text again.
    kept->layout.setCacheEnabled(true);
    TextStyle wrapping = style;
    wrapping.wrap = TextWrap::WordWrap;
    kept->height = lay_out(kept->layout, wrapping, width);
  }
  // The rotation happens before the insert, so the new entry starts a fresh `recent_`. For
  // example, with 48 entries in `recent_`, the 49th request turns those 48 into `older_` and
  // leaves `recent_` holding only itself.
  if (recent_.size() >= kParagraphsKept) {
    older_ = std::exchange(recent_, {});
  }
  // The key was checked as absent from `recent_`, so `emplace` always inserts here.
  return *recent_.emplace(std::move(key), std::move(kept)).first->second;
}

}  // namespace qm::ui::detail
