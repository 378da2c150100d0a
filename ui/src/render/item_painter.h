#pragma once

#include <QImage>
#include <QRectF>
#include <QTextLayout>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "text/shaped_lines.h"
#include "text/shaped_paragraphs.h"
#include "ui/model/items.h"

class QPainter;

namespace qm::ui::detail {

// What an item asks of the painting of its children.
struct ChildrenState {
  float opacity = 1;
  // In the item's own coordinates.
  std::optional<QRectF> clip;
  float clip_radius = 0;
};

// What an item's text looked like the last time it was drawn over a plain background: the
// drawn pixels, background included. Kept with the item, so they go when it goes.
struct TextPicture {
  std::string key;
  QImage image;
};

// Where a window's measurer keeps the text it shaped, for the painter to draw; null for
// none to share. Borrowed: outlives the painter.
struct SharedShaping {
  ShapedLines* lines = nullptr;
  ShapedParagraphs* paragraphs = nullptr;
};

// Draws the item kinds. The painter's origin is the item's top-left corner; children are
// drawn by the caller. Every property read here is what the item's look depends on.
class ItemPainter {
 public:
  // What `shared` leaves null the painter shapes and keeps itself.
  ItemPainter(std::string default_family, SharedShaping shared)
      : default_family_(std::move(default_family)),
        own_lines_(shared.lines == nullptr ? std::make_unique<ShapedLines>() : nullptr),
        own_paragraphs_(shared.paragraphs == nullptr ? std::make_unique<ShapedParagraphs>()
                                                     : nullptr),
        lines_(shared.lines != nullptr ? shared.lines : own_lines_.get()),
        paragraphs_(shared.paragraphs != nullptr ? shared.paragraphs : own_paragraphs_.get()) {}

  ChildrenState paint(QPainter& painter, ItemPtr item, float device_pixel_ratio,
                      TextPicture& picture);

  void set_default_family(std::string family) { default_family_ = std::move(family); }

 private:
  void paint_rectangle(QPainter& painter, RectangleItem& item);
  void paint_text(QPainter& painter, TextItem& item, TextPicture& picture);
  // The painter's own layout of `text` aligned in `box`, kept under `key`.
  const QTextLayout& laid_out(const std::string& key, std::string_view text, const TextStyle& style,
                              const QRectF& box, TextHorizontalAlignment h,
                              TextVerticalAlignment v);
  void paint_image(QPainter& painter, ImageItem& item, float device_pixel_ratio);
  void paint_text_input(QPainter& painter, TextInputItem& item);
  // An empty input's placeholder, laid out as its text would be.
  void paint_placeholder(QPainter& painter, TextInputItem& item, const TextStyle& style,
                         const QRectF& area);
  void paint_shadow(QPainter& painter, BoxShadowItem& item);

  struct ImageKey {
    std::size_t source_hash;
    int width;
    int height;
    std::uint32_t colour;
    friend bool operator==(const ImageKey&, const ImageKey&) = default;
  };
  struct ImageKeyHash {
    std::size_t operator()(const ImageKey& k) const {
      return k.source_hash ^ (static_cast<std::size_t>(k.width) << 1) ^
             (static_cast<std::size_t>(k.height) << 17) ^ (static_cast<std::size_t>(k.colour) << 7);
    }
  };

  std::string default_family_;
  std::unique_ptr<ShapedLines> own_lines_;
  std::unique_ptr<ShapedParagraphs> own_paragraphs_;
  ShapedLines* lines_;
  ShapedParagraphs* paragraphs_;
  // Rendered SVG pictures by source, device size and tint: a glyph is parsed and rasterised
  // once, not on every frame.
  std::unordered_map<ImageKey, QImage, ImageKeyHash> images_;
  // Laid-out texts by everything their layout depends on.
  std::unordered_map<std::string, std::unique_ptr<QTextLayout>> layouts_;
};

// The area an item's own drawing may cover, in its own coordinates: its box, or for a
// shadow the box moved by the offset and grown by the blur.
[[nodiscard]] QRectF own_paint_area(ItemPtr item);

}  // namespace qm::ui::detail
