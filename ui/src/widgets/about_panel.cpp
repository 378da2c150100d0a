/*
 * Lays out an about panel: a logo above two lines of text (version line, then web address), both
 * inset by the padding, with a touch area over the whole panel that passes the address to
 * `open_address`. Every size is a binding. The text height comes from the measurer's line height,
 * and the logo takes the room that `max_height` leaves above the text. `size_limits` reads
 * `style_` and the text's placement, so it relies on `init` having run.
 */
#include "ui/widgets/about_panel.h"

#include <algorithm>
#include <cmath>

#include "ui/layout/text_limits.h"
#include "ui/model/component.h"

namespace qm::ui {

void AboutToolkitPanel::init(Component& host, ToolkitCredits credits,
                             const AboutPanelStyle& style) {
  host_ = &host;
  credits_ = std::move(credits);
  style_ = &style;
  WidgetPalette& palette = host.context().palette;
  const TextMeasurer* measurer = host.context().measurer;

  auto inner_width = [this] { return root.width.get() - 2 * style_->padding; };
  logo.x.set(style.padding);
  logo.y.set(style.padding);
  // Scales with the inner width, is capped by the room left once the text is placed, and never
  // goes below `logo_min_height`. For example: max 200, padding 10, spacing 8 and text 40 leave
  // 132; with inner width 300 and aspect 0.5, min(150, 132) gives 132.
  logo.height.set_binding([this, inner_width] {
    const float room =
        style_->max_height - 2 * style_->padding - style_->spacing - text.height.get();
    return std::max(style_->logo_min_height, std::min(inner_width() * style_->logo_aspect, room));
  });
  // The width is derived back from the height so the logo keeps its aspect, but it never exceeds
  // the inner width.
  logo.width.set_binding([this, inner_width] {
    return std::min(inner_width(), logo.height.get() / style_->logo_aspect);
  });
  // Re-evaluates when the colour scheme changes, so the logo switches between its dark and light
  // images.
  logo.source.set_binding([this, &palette] {
    return palette.color_scheme.get() == ColorScheme::Dark ? credits_.logo_dark
                                                           : credits_.logo_light;
  });

  text.text.set(credits_.version_line + "\n" + credits_.web_address);
  text.font_size.set(style.font_size);
  text.color.set_binding([&palette] { return palette.foreground.get(); });
  text.x.set(style.padding);
  text.y.set_binding([this] { return logo.y.get() + logo.height.get() + style_->spacing; });
  text.width.set_binding(inner_width);
  // Two lines of text, rounded up. Without a measurer it is 0, and the logo then takes all the
  // room.
  text.height.set_binding([this, measurer] {
    return measurer != nullptr ? std::ceil(2 * measurer->line_height(text.style())) : 0.0F;
  });

  touch.width.set_binding([this] { return root.width.get(); });
  touch.height.set_binding([this] { return root.height.get(); });
  touch.clicked.set_handler([this] { open_address.call(credits_.web_address); });
}

SizeLimits AboutToolkitPanel::size_limits(Orientation orientation) const {
  // Horizontally, the panel shrinks down to its padding.
  if (orientation == Orientation::Horizontal) {
    return SizeLimits{.min = 2 * style_->padding,
                      .preferred = style_->logo_preferred_width + 2 * style_->padding};
  }
  // Vertically, the panel is exactly as tall as its content, and the zero stretch keeps it from
  // growing.
  const float height = text.y.get() + text.height.get() + style_->padding;
  return SizeLimits{.min = height, .preferred = height, .stretch = 0};
}

}  // namespace qm::ui
