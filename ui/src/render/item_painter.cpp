#include "render/item_painter.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

#include "text/fonts.h"
#include "ui/input/text_editing.h"

namespace qm::ui::detail {
namespace {

// Pictures kept at most; beyond it the cache starts over rather than growing without bound.
constexpr std::size_t kMaxCachedImages = 512;
constexpr std::size_t kMaxCachedLayouts = 4096;
// A text picture as large as a 1280 x 800 window at most: a taller text is drawn afresh.
constexpr qsizetype kMaxPicturePixels = 1280 * 800;

// The one value every pixel of `rect` holds in `surface`, if they all hold one.
std::optional<std::uint32_t> plain_background(const QImage& surface, const QRect& rect) {
  const auto row_of = [&](int y) {
    return reinterpret_cast<const std::uint32_t*>(surface.constScanLine(y)) + rect.left();
  };
  const std::uint32_t value = *row_of(rect.top());
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    const std::uint32_t* row = row_of(y);
    if (std::any_of(row, row + rect.width(), [value](std::uint32_t p) { return p != value; })) {
      return std::nullopt;
    }
  }
  return value;
}

// Whether every character of `text` runs left to right, so that a run of characters is also
// one stretch of the line.
bool left_to_right_only(const QString& text) {
  return std::none_of(text.begin(), text.end(), [](QChar c) {
    switch (c.direction()) {
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirRLE:
      case QChar::DirRLO:
      case QChar::DirRLI:
        return true;
      default:
        return false;
    }
  });
}

// Draws `layout` at `origin`. A long single line is mostly scrolled out of view: only the glyphs
// of the characters inside the clip, and a few beside them for what overhangs, are drawn.
void draw_line(QPainter& painter, const QTextLayout& layout, QPointF origin,
               const QList<QTextLayout::FormatRange>& selections) {
  constexpr int kOverhang = 2;
  if (layout.lineCount() != 1 || !selections.isEmpty() || !painter.hasClipping() ||
      !layout.formats().isEmpty() || !left_to_right_only(layout.text())) {
    layout.draw(&painter, origin, selections);
    return;
  }
  const QTextLine line = layout.lineAt(0);
  const QRectF visible = painter.clipBoundingRect().translated(-origin);
  const int length = static_cast<int>(layout.text().size());
  const int from = std::max(0, line.xToCursor(visible.left()) - kOverhang);
  const int to = std::min(length, line.xToCursor(visible.right()) + kOverhang);
  if (from == 0 && to == length) {
    layout.draw(&painter, origin);
    return;
  }
  for (const QGlyphRun& run : line.glyphRuns(from, to - from)) {
    painter.drawGlyphRun(origin, run);
  }
}

// Draws a text with `draw`, clipped to its `area`, onto the surface of `painter`: from the
// picture kept in `picture` when the text looks as it did then and stands on the same plain
// background. Text costs most in the blending of its glyphs into what lies under them (with
// the font's gamma), so the pixels a draw left over one background, at the same fraction of a
// pixel, are exactly those the next draw would leave. Answers false when the surface or the
// background does not allow it: the caller draws directly.
template <class Draw>
bool draw_from_picture(QPainter& painter, TextPicture& picture, std::string_view key,
                       const QRectF& area, Draw draw) {
  QPaintDevice* device = painter.device();
  if (device == nullptr || device->devType() != QInternal::Image) {
    return false;
  }
  const QImage& surface = *static_cast<const QImage*>(device);
  const QTransform to_device = painter.deviceTransform();
  if (surface.depth() != 32 || surface.devicePixelRatio() != 1 ||
      to_device.type() > QTransform::TxScale) {
    return false;
  }
  const QRectF box = to_device.mapRect(area);
  const QPoint corner(static_cast<int>(std::floor(box.left())),
                      static_cast<int>(std::floor(box.top())));
  const QRect pixels(corner, QSize(static_cast<int>(std::ceil(box.right())) - corner.x(),
                                   static_cast<int>(std::ceil(box.bottom())) - corner.y()));
  if (static_cast<qsizetype>(pixels.width()) * pixels.height() > kMaxPicturePixels) {
    return false;
  }
  // Only what the draw may change must be plain: the box within the clip.
  QRect changed = pixels & surface.rect();
  if (painter.hasClipping()) {
    changed &= to_device.mapRect(painter.clipBoundingRect()).toAlignedRect();
  }
  if (changed.isEmpty()) {
    return true;
  }
  const std::optional<std::uint32_t> background = plain_background(surface, changed);
  if (!background) {
    return false;
  }
  // Where the text starts within its first pixel, in 1/64 pixel: glyphs are placed to it.
  const QPointF offset = box.topLeft() - QPointF(corner);
  std::string full_key(key);
  for (const double number : {to_device.m11(), to_device.m22(), painter.opacity(),
                              std::round(offset.x() * 64), std::round(offset.y() * 64)}) {
    full_key.append(reinterpret_cast<const char*>(&number), sizeof number);
  }
  full_key += ' ' + std::to_string(*background) + ' ' + std::to_string(surface.format());
  if (picture.key != full_key || picture.image.size() != pixels.size()) {
    // A new look is drawn straight; its pixels are kept when the clip left none of it out.
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    draw(painter);
    painter.restore();
    const QRegion clip =
        painter.hasClipping() ? to_device.map(painter.clipRegion()) : QRegion(surface.rect());
    // A pixel to spare: a rounded clip's soft edge lies outside the region it reports.
    if ((QRegion(pixels.adjusted(-1, -1, 1, 1)) - clip).isEmpty()) {
      picture.key = std::move(full_key);
      picture.image = surface.copy(pixels);
    } else {
      picture = {};
    }
    return true;
  }
  painter.save();
  painter.resetTransform();
  painter.setOpacity(1);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(corner, picture.image);
  painter.restore();
  return true;
}

QColor to_qcolor(Color c) { return QColor(c.red, c.green, c.blue, c.alpha); }

std::uint32_t to_argb(Color c) {
  return (std::uint32_t{c.alpha} << 24) | (std::uint32_t{c.red} << 16) |
         (std::uint32_t{c.green} << 8) | c.blue;
}

template <class QtGradient>
QBrush with_stops(QtGradient gradient, const std::vector<GradientStop>& stops) {
  for (const GradientStop& stop : stops) {
    gradient.setColorAt(std::clamp(static_cast<double>(stop.position), 0.0, 1.0),
                        to_qcolor(stop.color));
  }
  return QBrush(gradient);
}

// Angles as style sheets write them: 0 points up, 90 right, 180 down.
QBrush to_qbrush(const Brush& brush, const QRectF& area) {
  if (const Color* c = brush.color()) {
    return QBrush(to_qcolor(*c));
  }
  if (const RadialGradient* radial = brush.radial_gradient()) {
    const double radius = std::hypot(area.width(), area.height()) / 2;
    return with_stops(QRadialGradient(area.center(), radius), radial->stops);
  }
  const LinearGradient& g = *brush.gradient();
  const double radians = g.angle_degrees * std::numbers::pi / 180.0;
  const QPointF direction(std::sin(radians), -std::cos(radians));
  const double length =
      std::abs(area.width() * direction.x()) + std::abs(area.height() * direction.y());
  const QPointF centre = area.center();
  return with_stops(
      QLinearGradient(centre - direction * length / 2, centre + direction * length / 2), g.stops);
}

bool is_invisible(const Brush& brush) {
  const Color* c = brush.color();
  return c != nullptr && c->alpha == 0;
}

QPainterPath rounded(const QRectF& rect, float radius) {
  QPainterPath path;
  const double r =
      std::clamp(static_cast<double>(radius), 0.0, std::min(rect.width(), rect.height()) / 2);
  path.addRoundedRect(rect, r, r);
  return path;
}

int utf16_offset(std::string_view text, int byte_offset) {
  const auto clamped =
      static_cast<std::size_t>(std::clamp<int>(byte_offset, 0, static_cast<int>(text.size())));
  return static_cast<int>(to_qstring(text.substr(0, clamped)).size());
}

float alignment_factor(TextHorizontalAlignment a) {
  switch (a) {
    case TextHorizontalAlignment::Left:
      return 0;
    case TextHorizontalAlignment::Centre:
      return 0.5F;
    case TextHorizontalAlignment::Right:
      return 1;
  }
  return 0;
}

float alignment_factor(TextVerticalAlignment a) {
  switch (a) {
    case TextVerticalAlignment::Top:
      return 0;
    case TextVerticalAlignment::Centre:
      return 0.5F;
    case TextVerticalAlignment::Bottom:
      return 1;
  }
  return 0;
}

// Lays `text` out in the box and aligns each line; answers nothing when there is no room.
void lay_out_aligned(QTextLayout& layout, const TextStyle& style, float width, float height,
                     TextHorizontalAlignment h, TextVerticalAlignment v) {
  const float text_height = lay_out(layout, style, style.wrap == TextWrap::WordWrap ? width : -1);
  const float top = (height - text_height) * alignment_factor(v);
  for (int i = 0; i < layout.lineCount(); ++i) {
    QTextLine line = layout.lineAt(i);
    const auto x = (width - static_cast<float>(line.naturalTextWidth())) * alignment_factor(h);
    line.setPosition(QPointF(x, line.position().y() + top));
  }
}

}  // namespace

QRectF own_paint_area(ItemPtr item) {
  const ItemGeometry& g = item_geometry(item);
  QRectF area(0, 0, g.width.get(), g.height.get());
  if (auto* const* shadow = std::get_if<BoxShadowItem*>(&item)) {
    const BoxShadowItem& s = **shadow;
    const double blur = std::max(0.0F, s.blur.get());
    area = area.translated(s.offset_x.get(), s.offset_y.get()).adjusted(-blur, -blur, blur, blur);
  }
  return area;
}

ChildrenState ItemPainter::paint(QPainter& painter, ItemPtr item, float device_pixel_ratio,
                                 TextPicture& picture) {
  ChildrenState state;
  std::visit(
      [&](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, RectangleItem>) {
          paint_rectangle(painter, *p);
        } else if constexpr (std::is_same_v<T, TextItem>) {
          paint_text(painter, *p, picture);
        } else if constexpr (std::is_same_v<T, ImageItem>) {
          paint_image(painter, *p, device_pixel_ratio);
        } else if constexpr (std::is_same_v<T, TextInputItem>) {
          paint_text_input(painter, *p);
        } else if constexpr (std::is_same_v<T, BoxShadowItem>) {
          paint_shadow(painter, *p);
        } else if constexpr (std::is_same_v<T, OpacityItem>) {
          state.opacity = std::clamp(p->opacity.get(), 0.0F, 1.0F);
        } else if constexpr (std::is_same_v<T, ClipItem>) {
          if (p->clip.get()) {
            state.clip = QRectF(0, 0, p->width.get(), p->height.get());
            state.clip_radius = p->border_radius.get();
          }
        } else if constexpr (std::is_same_v<T, FlickableItem>) {
          state.clip = QRectF(0, 0, p->width.get(), p->height.get());
        } else if constexpr (std::is_same_v<T, WindowItem>) {
          const QRectF area(0, 0, p->width.get(), p->height.get());
          painter.fillRect(area, to_qbrush(p->background.get(), area));
          if (const std::string& family = p->default_font_family.get(); !family.empty()) {
            default_family_ = family;
          }
        }
      },
      item);
  return state;
}

void ItemPainter::paint_rectangle(QPainter& painter, RectangleItem& item) {
  const QRectF area(0, 0, item.width.get(), item.height.get());
  if (area.isEmpty()) {
    return;
  }
  const float radius = item.border_radius.get();
  const Brush background = item.background.get();
  if (!is_invisible(background)) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(to_qbrush(background, area));
    painter.drawPath(rounded(area, radius));
  }
  const float border = std::min(item.border_width.get(),
                                static_cast<float>(std::min(area.width(), area.height()) / 2));
  const Brush border_colour = item.border_color.get();
  if (border > 0 && !is_invisible(border_colour)) {
    // The border lies inside the box, as the layout counts it.
    const double half = border / 2.0;
    QPen pen(to_qbrush(border_colour, area), border);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded(area.adjusted(half, half, -half, -half),
                             std::max(0.0F, radius - static_cast<float>(half))));
  }
}

void ItemPainter::paint_text(QPainter& painter, TextItem& item, TextPicture& picture) {
  const float width = item.width.get();
  const float height = item.height.get();
  std::string text = item.text.get();
  if (text.empty() || width <= 0 || height <= 0) {
    return;
  }
  const TextStyle style = item.style();
  const TextHorizontalAlignment h = item.horizontal_alignment.get();
  const TextVerticalAlignment v = item.vertical_alignment.get();
  const Brush colour = item.color.get();
  const QRectF area(0, 0, width, height);

  // Shaping costs as much as drawing: a text is laid out once for everything its layout
  // depends on.
  std::string key = text;
  for (const float number : {width, height, style.font_size, style.letter_spacing}) {
    key.append(reinterpret_cast<const char*>(&number), sizeof number);
  }
  key += '\0' + style.font_family + '\0' + default_family_ + '\0' +
         std::to_string(style.font_weight) + ' ' + std::to_string(static_cast<int>(style.wrap)) +
         std::to_string(static_cast<int>(style.overflow)) + std::to_string(static_cast<int>(h)) +
         std::to_string(static_cast<int>(v));
  // A wrapped text at the top left of its box lies as the measurer laid it out, most often
  // just before, to find its height.
  const bool as_measured = style.wrap == TextWrap::WordWrap && h == TextHorizontalAlignment::Left &&
                           v == TextVerticalAlignment::Top;
  // Only a text drawn afresh needs its layout: a kept picture is copied.
  auto draw = [&](QPainter& target) {
    const QTextLayout& layout =
        as_measured ? paragraphs_->paragraph(style, default_family_, text, width).layout
                    : laid_out(key, text, style, area, h, v);
    target.setPen(QPen(to_qbrush(colour, area), 1));
    layout.draw(&target, QPointF(0, 0));
  };

  const Color* solid = colour.color();
  if (solid != nullptr &&
      draw_from_picture(painter, picture, key + ' ' + std::to_string(to_argb(*solid)), area,
                        draw)) {
    return;
  }
  painter.save();
  painter.setClipRect(area, Qt::IntersectClip);
  draw(painter);
  painter.restore();
}

const QTextLayout& ItemPainter::laid_out(const std::string& key, std::string_view text,
                                         const TextStyle& style, const QRectF& box,
                                         TextHorizontalAlignment h, TextVerticalAlignment v) {
  auto found = layouts_.find(key);
  if (found != layouts_.end()) {
    return *found->second;
  }
  if (layouts_.size() >= kMaxCachedLayouts) {
    layouts_.clear();
  }
  const QFont font = make_font(style, default_family_);
  QString s = to_qstring(text);
  s.replace(QLatin1Char('\n'), QChar::LineSeparator);
  const auto width = static_cast<float>(box.width());
  if (style.overflow == TextOverflow::Elide && style.wrap == TextWrap::NoWrap) {
    s = QFontMetricsF(font).elidedText(s, Qt::ElideRight, width);
  }
  auto layout = std::make_unique<QTextLayout>(s, font);
  lay_out_aligned(*layout, style, width, static_cast<float>(box.height()), h, v);
  return *layouts_.emplace(key, std::move(layout)).first->second;
}

void ItemPainter::paint_image(QPainter& painter, ImageItem& item, float device_pixel_ratio) {
  const float width = item.width.get();
  const float height = item.height.get();
  const std::string& source = item.source.get();
  if (source.empty() || width <= 0 || height <= 0) {
    return;
  }
  const Color* tint = item.colorize.get().color();
  const std::uint32_t colour = tint != nullptr ? to_argb(*tint) : 0;
  const ImageKey key{std::hash<std::string>{}(source),
                     static_cast<int>(std::ceil(width * device_pixel_ratio)),
                     static_cast<int>(std::ceil(height * device_pixel_ratio)), colour};
  auto it = images_.find(key);
  if (it == images_.end()) {
    if (images_.size() >= kMaxCachedImages) {
      images_.clear();
    }
    QImage image(key.width, key.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(
        QByteArray::fromRawData(source.data(), static_cast<qsizetype>(source.size())));
    if (renderer.isValid()) {
      QPainter p(&image);
      // Scaled to fit the box, centred, keeping the drawing's proportions.
      const QSizeF natural = renderer.viewBoxF().size();
      QSizeF fitted(key.width, key.height);
      if (!natural.isEmpty()) {
        fitted = natural.scaled(fitted, Qt::KeepAspectRatio);
      }
      renderer.render(
          &p, QRectF(QPointF((key.width - fitted.width()) / 2, (key.height - fitted.height()) / 2),
                     fitted));
      if (colour >> 24 != 0) {
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), to_qcolor(*tint));
      }
    }
    it = images_.emplace(key, std::move(image)).first;
  }
  painter.drawImage(QRectF(0, 0, width, height), it->second);
}

void ItemPainter::paint_text_input(QPainter& painter, TextInputItem& item) {
  const float width = item.width.get();
  const float height = item.height.get();
  if (width <= 0 || height <= 0) {
    return;
  }
  const std::string& text = item.text.get();
  TextStyle style{.font_family = item.font_family.get(),
                  .font_size = item.font_size.get(),
                  .font_weight = item.font_weight.get()};
  const bool single_line = item.single_line.get();
  if (!single_line) {
    style.wrap = TextWrap::WordWrap;
  }
  // A password is laid out, and its caret placed, on its mask.
  const bool password = item.input_type.get() == InputType::Password;
  const std::string& shown = password ? masked_text(text) : text;
  auto shown_offset = [&](int offset) {
    return utf16_offset(shown, password ? static_cast<int>(masked_offset(
                                              text, static_cast<std::size_t>(std::max(offset, 0))))
                                        : offset);
  };
  // An input method's composition stands at the cursor, underlined; a password has none.
  const int cursor_in_text = shown_offset(item.cursor_position.get());
  const QString preedit = password ? QString() : to_qstring(item.preedit_text.get());
  const TextHorizontalAlignment h = item.horizontal_alignment.get();
  const TextVerticalAlignment v = item.vertical_alignment.get();
  std::optional<QTextLayout> own;
  const QTextLayout* layout = nullptr;
  QPointF origin;
  if (single_line && preedit.isEmpty()) {
    // Drawn from the layout the caret was placed on: an edit shapes a long line once.
    layout = &lines_->line(style, default_family_, shown);
    if (layout->lineCount() > 0) {
      const QTextLine line = layout->lineAt(0);
      origin = QPointF((width - line.naturalTextWidth()) * alignment_factor(h),
                       (height - line.height()) * alignment_factor(v));
    }
  } else {
    own.emplace(to_qstring(shown), make_font(style, default_family_));
    // Drawn, and its caret drawn, without shaping it again.
    own->setCacheEnabled(true);
    if (!preedit.isEmpty()) {
      own->setPreeditArea(cursor_in_text, preedit);
      QTextLayout::FormatRange underline;
      underline.start = cursor_in_text;
      underline.length = static_cast<int>(preedit.size());
      underline.format.setFontUnderline(true);
      own->setFormats({underline});
    }
    lay_out_aligned(*own, style, width, height, h, v);
    layout = &*own;
  }
  float scroll = 0;
  if (single_line && layout->lineCount() == 1 && layout->lineAt(0).naturalTextWidth() > width) {
    // Too wide: the line starts at the left edge and scrolls with the caret.
    if (own) {
      QTextLine line = own->lineAt(0);
      line.setPosition(QPointF(0, line.position().y()));
    }
    origin.setX(0);
    scroll = item.scroll_x.get();
  }
  origin.rx() -= scroll;
  const QRectF area(0, 0, width, height);
  // Positions after the composition move past it.
  auto past_preedit = [&](int offset) {
    return offset >= cursor_in_text ? offset + static_cast<int>(preedit.size()) : offset;
  };
  const int cursor = past_preedit(cursor_in_text);
  const int anchor = past_preedit(shown_offset(item.anchor_position.get()));
  QList<QTextLayout::FormatRange> selections;
  if (cursor != anchor) {
    QTextLayout::FormatRange range;
    range.start = std::min(cursor, anchor);
    range.length = std::abs(cursor - anchor);
    range.format.setBackground(to_qbrush(item.selection_background_color.get(), area));
    range.format.setForeground(to_qbrush(item.selection_foreground_color.get(), area));
    selections.append(range);
  }
  painter.save();
  painter.setClipRect(area, Qt::IntersectClip);
  if (text.empty() && preedit.isEmpty()) {
    paint_placeholder(painter, item, style, area);
  }
  painter.setPen(QPen(to_qbrush(item.color.get(), area), 1));
  draw_line(painter, *layout, origin, selections);
  // The caret does not blink: an idle window does not wake up.
  if (item.has_focus.get() && item.enabled.get() && !item.read_only.get()) {
    layout->drawCursor(&painter, origin, cursor, 1);
  }
  painter.restore();
}

void ItemPainter::paint_placeholder(QPainter& painter, TextInputItem& item, const TextStyle& style,
                                    const QRectF& area) {
  const std::string& placeholder = item.placeholder_text.get();
  if (placeholder.empty()) {
    return;
  }
  QTextLayout layout(to_qstring(placeholder), make_font(style, default_family_));
  lay_out_aligned(layout, style, static_cast<float>(area.width()),
                  static_cast<float>(area.height()), item.horizontal_alignment.get(),
                  item.vertical_alignment.get());
  painter.setPen(QPen(to_qbrush(item.placeholder_color.get(), area), 1));
  layout.draw(&painter, QPointF(0, 0));
}

void ItemPainter::paint_shadow(QPainter& painter, BoxShadowItem& item) {
  const QRectF box(item.offset_x.get(), item.offset_y.get(), item.width.get(), item.height.get());
  const Color* colour = item.color.get().color();
  if (box.isEmpty() || colour == nullptr || colour->alpha == 0) {
    return;
  }
  const float blur = std::max(0.0F, item.blur.get());
  const float radius = item.border_radius.get();
  // Layers from the blur's outer edge inwards, each adding a share of the alpha, so the
  // shadow fades out over the blur distance.
  const int steps = std::max(1, static_cast<int>(std::ceil(blur / 2)));
  QColor layer = to_qcolor(*colour);
  layer.setAlphaF(layer.alphaF() / steps);
  painter.setPen(Qt::NoPen);
  painter.setBrush(layer);
  for (int i = steps; i >= 1; --i) {
    const double grow = blur / 2.0 * i / steps;
    painter.drawPath(
        rounded(box.adjusted(-grow, -grow, grow, grow), radius + static_cast<float>(grow)));
  }
}

}  // namespace qm::ui::detail
