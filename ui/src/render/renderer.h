#pragma once

#include <QPaintDevice>
#include <QPoint>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render/item_painter.h"
#include "ui/model/component.h"
#include "ui/property/watcher.h"

namespace qm::ui::detail {

// Paints a component tree into a canvas, only where something changed. Each item keeps a
// watcher over what its last drawing read; a frame repaints the areas of items whose
// watcher fired, whose place or size changed, and of items that came or went. UI thread
// only.
class Renderer {
 public:
  // `request_frame` is called, from inside a setter, when something drawn may have changed.
  // `shared`: the measurer's shaped text (see ItemPainter).
  Renderer(std::string default_family, SharedShaping shared, std::function<void()> request_frame);

  // What must be painted again on a surface of `size` logical pixels whose top-left corner
  // lies at `origin` in window coordinates, in the surface's logical pixels. `roots`: what the
  // surface shows, in stacking order. Each call starts a frame: the region it answers must be
  // painted before the next.
  QRegion dirty_region(std::span<const ComponentRc> roots, QSize size, QPoint origin);
  // Paints `region` (from `dirty_region`) of a surface at `device_pixel_ratio` that still
  // holds the previous frame everywhere else.
  void paint(std::span<const ComponentRc> roots, QPaintDevice& surface, const QRegion& region,
             float device_pixel_ratio, QPoint origin);

  // The next frame repaints everything (a new canvas, an exposed window).
  void invalidate_all() { repaint_all_ = true; }

  // `component` is being torn down: the records of its items go now, and the next frame
  // repaints the area they covered.
  void forget(const Component& component);
  // Whether a record of an item of `component` is kept.
  [[nodiscard]] bool has_records_of(const ComponentWeak& component) const;

 private:
  using Key = std::pair<const Component*, std::uint32_t>;
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<const void*>{}(k.first) ^ (std::size_t{k.second} * 0x9E3779B97F4A7C15ULL);
    }
  };
  struct Record {
    std::weak_ptr<Component> owner;
    // What the item and its children cover, in window coordinates, clipped.
    QRectF bounds;
    std::unique_ptr<PropertyWatcher> watcher;
    TextPicture picture;
    std::uint64_t seen_in_frame = 0;
  };

  // True when no item can have moved, been resized or clipped, come or gone since the last
  // walk over `window_area`: everything that walk read is as it was.
  bool places_unchanged(const QRectF& window_area);
  // The areas of the items whose watcher fired since the last frame and found a value changed.
  QRegion changed_looks();
  QRegion collect_changes(std::span<const ComponentRc> roots, const QRectF& window_area);
  void paint_tree(Component& root, QPaintDevice& surface, const QRegion& region,
                  float device_pixel_ratio, QPoint origin);

  ItemPainter painter_;
  std::function<void()> request_frame_;
  // Geometry and clipping of every item, read by the frame's first walk.
  PropertyWatcher layout_watcher_;
  std::unordered_map<Key, Record, KeyHash> records_;
  std::uint64_t frame_ = 0;
  // What forgotten items covered, in window coordinates, until the next frame.
  QRegion forgotten_;
  // Items whose watcher fired since the last frame, and the area the last walk covered: while
  // no place changed, a frame finds what to paint from these without walking the tree.
  std::vector<Key> stale_;
  QRectF walked_area_;
  bool repaint_all_ = true;
};

}  // namespace qm::ui::detail
