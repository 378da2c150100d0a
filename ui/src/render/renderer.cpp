/*
 * Works out which parts of a window must be repainted and repaints them. dirty_region either
 * gathers only the items whose look changed, from the keys their property watchers pushed onto
 * stale_, or walks every item again to rebuild each record's bounds. On that walk it marks the old
 * and new area of anything moved, changed, added or gone. paint clears the given region to
 * transparent, then walks each root again and draws, through ItemPainter, only the items whose
 * recorded bounds meet the region. An item with no record is not drawn, so paint relies on the
 * records an earlier dirty_region built; forget drops one component's records.
 */
#include "render/renderer.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <utility>
#include <vector>

#include "ui/model/item_walk.h"

namespace qm::ui::detail {

// The layout watcher asks for a frame when a value read during the last full walk changes; its
// needs_refresh then sends the next dirty_region back to a full walk.
Renderer::Renderer(std::string default_family, SharedShaping shared,
                   std::function<void()> request_frame)
    : painter_(std::move(default_family), shared),
      request_frame_(std::move(request_frame)),
      layout_watcher_([this] { request_frame_(); }) {}

QRegion Renderer::dirty_region(std::span<const ComponentRc> roots, QSize size, QPoint origin) {
  const QRectF window_area(origin, QSizeF(size));
  QRegion dirty;
  if (places_unchanged(window_area)) {
    // A hover or a level meter changes looks only: the walk over every item is not needed to
    // find where they are.
    dirty = changed_looks();
  } else {
    walked_area_ = window_area;
    // Every property collect_changes reads is watched here, so any change of place or size makes
    // places_unchanged false on the next frame.
    dirty = layout_watcher_.watch([&] { return collect_changes(roots, window_area); });
    // Areas of forgotten components are added once and then cleared.
    dirty += std::exchange(forgotten_, QRegion());
    // repaint_all_ is only reset here, after it has widened the region to the whole window.
    if (repaint_all_) {
      dirty = QRegion(window_area.toAlignedRect());
      repaint_all_ = false;
    }
  }
  // Cleared on both paths: the full walk has already compared every record's watcher.
  stale_.clear();
  // With origin (100,50) and size 800x600, dirty is cut to that window and moved so that the
  // window's top-left is (0,0).
  dirty &= window_area.toAlignedRect();
  return dirty.translated(-origin);
}

void Renderer::paint(std::span<const ComponentRc> roots, QPaintDevice& surface,
                     const QRegion& region, float device_pixel_ratio, QPoint origin) {
  {
    QPainter painter(&surface);
    // Source mode makes the transparent fill replace the old pixels instead of blending over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : region) {
      // The region is in logical pixels: at ratio 2, a 20x5 rect at (10,10) fills 40x10 device
      // pixels at (20,20).
      painter.fillRect(QRectF(r.topLeft() * device_pixel_ratio, r.size() * device_pixel_ratio),
                       Qt::transparent);
    }
  }
  // Records hold window coordinates, so the region is moved back into them.
  const QRegion in_window = region.translated(origin);
  for (const ComponentRc& root : roots) {
    paint_tree(*root, surface, in_window, device_pixel_ratio, origin);
  }
}

void Renderer::forget(const Component& component) {
  // Records are keyed by component address and item index, so each index is looked up in turn.
  const auto count = static_cast<std::uint32_t>(component.item_array().size());
  bool forgot = false;
  for (std::uint32_t index = 0; index < count; ++index) {
    const auto record = records_.find(Key{&component, index});
    if (record == records_.end()) {
      continue;
    }
    // forgotten_ makes the next dirty_region take the full walk and repaint these areas.
    if (!record->second.bounds.isEmpty()) {
      forgotten_ += record->second.bounds.toAlignedRect();
    }
    records_.erase(record);
    forgot = true;
  }
  if (forgot) {
    request_frame_();
  }
}

bool Renderer::has_records_of(const ComponentWeak& component) const {
  return std::any_of(records_.begin(), records_.end(), [&](const auto& entry) {
    const ComponentWeak& owner = entry.second.owner;
    // Neither owning before the other means both share one control block, which still holds after
    // the component has expired.
    return !owner.owner_before(component) && !component.owner_before(owner);
  });
}

bool Renderer::places_unchanged(const QRectF& window_area) {
  // The fast path is only taken when nothing can have moved since the last walk.
  return !repaint_all_ && forgotten_.isEmpty() && window_area == walked_area_ &&
         !layout_watcher_.needs_refresh();
}

QRegion Renderer::changed_looks() {
  QRegion dirty;
  for (const Key& key : stale_) {
    const auto record = records_.find(key);
    // A key may be pushed twice or belong to an erased record; needs_refresh keeps only watchers
    // that saw a change.
    if (record != records_.end() && !record->second.bounds.isEmpty() &&
        record->second.watcher->needs_refresh()) {
      dirty += record->second.bounds.toAlignedRect();
    }
  }
  return dirty;
}

QRegion Renderer::collect_changes(std::span<const ComponentRc> roots, const QRectF& window_area) {
  QRegion dirty;
  auto add = [&dirty](const QRectF& r) {
    if (!r.isEmpty()) {
      dirty += r.toAlignedRect();
    }
  };
  // Records are kept in place and stamped with the frame that saw them: rebuilding the map
  // every frame cost a node allocation per item, most of an unchanged frame's time.
  ++frame_;
  // Per open item: the clip its children are limited to and the area found so far.
  struct Open {
    QRectF clip;
    QRectF bounds;
  };
  // The window itself is the clip for the roots.
  std::vector<Open> stack{{window_area, {}}};

  for (const ComponentRc& root : roots) {
    walk_items(
        *root,
        [&](const PlacedItem& placed) {
          const QRectF clip = stack.back().clip;
          // The item's own area, moved to window coordinates and cut by its parent's clip.
          const QRectF own = own_paint_area(placed.item).translated(placed.x, placed.y) & clip;
          QRectF child_clip = clip;
          const ItemGeometry& g = item_geometry(placed.item);
          const QRectF box(placed.x, placed.y, g.width.get(), g.height.get());
          // A clip item with clipping on, or a flickable, limits its children to its box.
          if (auto* const* c = std::get_if<ClipItem*>(&placed.item);
              c != nullptr && (*c)->clip.get()) {
            child_clip &= box;
          } else if (std::holds_alternative<FlickableItem*>(placed.item)) {
            child_clip &= box;
          }
          stack.push_back(Open{child_clip, own});
          return true;
        },
        [&](const PlacedItem& placed) {
          // On leaving an item, its bounds, its own area plus its descendants', are merged into
          // its parent's, so a record covers its whole subtree.
          const QRectF bounds = stack.back().bounds;
          stack.pop_back();
          stack.back().bounds |= bounds;

          auto [entry, inserted] = records_.try_emplace(Key{&placed.component, placed.index});
          Record& record = entry->second;
          // A key met twice in one walk keeps what the first visit found.
          if (!inserted && record.seen_in_frame == frame_) {
            return;
          }
          // lock() yields this component only if the recorded owner is still alive at this
          // address.
          if (!inserted && record.owner.lock().get() == &placed.component) {
            // Both areas are dirtied: an item moved from (0,0,10,10) to (20,0,10,10) repaints both
            // rects.
            if (record.watcher->needs_refresh() || record.bounds != bounds) {
              add(record.bounds);
              add(bounds);
            }
          } else {
            // New, or a new component at a torn-down one's address.
            if (!inserted) {
              add(record.bounds);
              record = Record{};
            }
            record.owner = placed.component.weak_from_this();
            // The watcher keeps the key, so a later look change queues this record for
            // changed_looks.
            record.watcher = std::make_unique<PropertyWatcher>([this, key = entry->first] {
              stale_.push_back(key);
              request_frame_();
            });
            add(bounds);
          }
          record.bounds = bounds;
          record.seen_in_frame = frame_;
        });
  }
  // Records not stamped this frame belong to items no longer in the tree; their areas are
  // repainted.
  std::erase_if(records_, [&](const auto& entry) {
    if (entry.second.seen_in_frame == frame_) return false;
    add(entry.second.bounds);
    return true;
  });
  return dirty;
}

void Renderer::paint_tree(Component& root, QPaintDevice& surface, const QRegion& region,
                          float device_pixel_ratio, QPoint origin) {
  QPainter painter(&surface);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.scale(device_pixel_ratio, device_pixel_ratio);
  painter.translate(-origin);
  painter.setClipRegion(region);
  // A cheap test against the bounding rect runs before the exact region test.
  const QRectF region_bounds = region.boundingRect();
  // Whether each open item saved the painter's state: one outside the region is skipped
  // whole, and a state saved for nothing costs an allocation.
  std::vector<bool> saved;

  walk_items(
      root,
      [&](const PlacedItem& placed) {
        const auto record = records_.find(Key{&placed.component, placed.index});
        if (record == records_.end() || !record->second.bounds.intersects(region_bounds) ||
            !region.intersects(record->second.bounds.toAlignedRect())) {
          saved.push_back(false);
          // Returning false skips the item's children; saved still gets an entry so the exit
          // callback stays paired.
          return false;
        }
        saved.push_back(true);
        painter.save();
        painter.translate(placed.x, placed.y);
        // An item painted again only because it lies under a changed one keeps its sources.
        const ChildrenState children = record->second.watcher->watch_if_stale([&] {
          // The record's picture lets the item painter reuse the text it drew last time.
          return painter_.paint(painter, placed.item, device_pixel_ratio, record->second.picture);
        });
        painter.translate(-placed.x, -placed.y);
        // Opacity multiplies down the nesting and is undone by the matching restore.
        painter.setOpacity(painter.opacity() * children.opacity);
        if (children.clip) {
          const QRectF clip = children.clip->translated(placed.x, placed.y);
          if (children.clip_radius > 0) {
            QPainterPath path;
            path.addRoundedRect(clip, children.clip_radius, children.clip_radius);
            painter.setClipPath(path, Qt::IntersectClip);
          } else {
            painter.setClipRect(clip, Qt::IntersectClip);
          }
        }
        return true;
      },
      [&](const PlacedItem&) {
        if (saved.back()) {
          painter.restore();
        }
        saved.pop_back();
      });
}

}  // namespace qm::ui::detail
