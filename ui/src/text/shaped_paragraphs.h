#pragma once

#include <QTextLayout>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/layout/text_limits.h"

namespace qm::ui::detail {

// A text broken into lines at a width, shaped, and its height.
struct ShapedParagraph {
  QTextLayout layout;
  float height = 0;
};

// Paragraphs broken at a width, laid out once and kept shaped, the most recent few screens'
// worth: a list row's text is shaped when it is measured to place the row, and the painter
// then draws that same layout, so a row coming into view is shaped once and not once per
// question. Shared by a window's measurer and painter. UI thread only.
class ShapedParagraphs {
 public:
  // `text` broken at word boundaries to fit `width`, in `style`'s font or `default_family`
  // when the style names none; lines stack from (0, 0) and a '\n' ends a line. Valid until
  // the next call.
  const ShapedParagraph& paragraph(const TextStyle& style, std::string_view default_family,
                                   std::string_view text, float width);

 private:
  struct Key {
    std::string family;
    float font_size = 0;
    int font_weight = 0;
    float letter_spacing = 0;
    float width = 0;
    std::string text;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  using Store = std::unordered_map<Key, std::unique_ptr<ShapedParagraph>, KeyHash>;

  // Two generations: a full `recent_` becomes `older_` and the one before goes, so the last
  // `kParagraphsKept` used are always at hand and the store never grows with the list.
  Store recent_;
  Store older_;
};

}  // namespace qm::ui::detail
