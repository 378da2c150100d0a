#pragma once

#include <QImage>
#include <QRectF>
#include <QTextLayout>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "text/shaped_lines.h"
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

// Draws the item kinds. The painter's origin is the item's top-left corner; children are
// drawn by the caller. Every property read here is what the item's look depends on.
class ItemPainter {
 public:
  // `lines`: where single lines are shaped, shared with the window's measurer; null for
  // the painter's own. Borrowed: outlives the painter.
  ItemPainter(std::string default_family, ShapedLines* lines)
      : default_family_(std::move(default_family)),
        own_lines_(lines == nullptr ? std::make_unique<ShapedLines>() : nullptr),
        lines_(lines != nullptr ? lines : own_lines_.get()) {}

  ChildrenState paint(QPainter& painter, ItemPtr item, float device_pixel_ratio,
                      TextPicture& picture);

  void set_default_family(std::string family) { default_family_ = std::move(family); }

 private:
  void paint_rectangle(QPainter& painter, RectangleItem& item);
  void paint_text(QPainter& painter, TextItem& item, TextPicture& picture);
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
  ShapedLines* lines_;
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
