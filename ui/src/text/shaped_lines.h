#pragma once

#include <QString>
#include <QTextLayout>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/layout/text_limits.h"

namespace qm::ui::detail {

// Single lines laid out once and kept shaped, the few used last: measuring a line, placing
// its caret and drawing it read the same layout, so an edit of a long line shapes it once
// and not once per question. Shared by a window's measurer and painter. UI thread only.
class ShapedLines {
 public:
  ShapedLines();
  ~ShapedLines();
  ShapedLines(const ShapedLines&) = delete;
  ShapedLines& operator=(const ShapedLines&) = delete;

  // `text` laid out unwrapped from (0, 0) in `style`'s font, or `default_family` when the
  // style names none. Valid until the next call.
  const QTextLayout& line(const TextStyle& style, std::string_view default_family,
                          std::string_view text);

 private:
  struct Entry;
  // The face the fonts of a family resolve to.
  const QString& face_of(const TextStyle& style, std::string_view default_family);

  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, QString, StringHash, std::equal_to<>> faces_;
  // Most recently used first.
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace qm::ui::detail
