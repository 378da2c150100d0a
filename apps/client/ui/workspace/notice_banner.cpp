/*
 * Builds the notice banner: a status text that takes the leftover width, followed by a close
 * button, both placed by `row_layout` from the limits in `row_cells`. The width, the text and the
 * `UiState` all come from the host passed to `attach`, which must be called before `init`. Closing
 * asks the host to clear the notice, and the banner itself lives only while that text is
 * non-empty.
 */
#include "client/ui/workspace/notice_banner.h"

#include <array>
#include <memory>

#include "client/ui/widgets/icon_labels.h"
#include "client/ui/widgets/theme.h"
#include "client/ui/workspace/channel_header.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

constexpr float kPaddingLeft = 20;
constexpr float kPaddingRight = 10;
constexpr float kSpacing = 10;
constexpr float kPaddingTop = 8;
constexpr float kPaddingBottom = 9;
constexpr float kRowHeight = 30;
constexpr float kCloseWidth = 28;

}  // namespace

void NoticeBanner::init() {
  if (host_ == nullptr) {
    ui::fatal("the notice banner needs its workspace");
  }
  close_clicked.set_handler([this] {
    // A click reaches the host only while the banner still has a parent component; otherwise it
    // does nothing.
    if (parent<ui::Component>()) {
      host_->clear_notice();
    }
  });

  // The banner sits directly under the 77-high channel header.
  root.y.set(ChannelHeader::kHeight);
  root.width.set_binding([this] {
    // The width and text are read through `from_parent`, which calls the host only while a parent
    // component is present.
    return from_parent<ui::Component>([this](ui::Component&) { return host_->banner_width(); });
  });
  root.height.set(kHeight);
  root.background.set(theme::workspace::kBannerFill);

  row_layout.set_binding([this] {
    const std::vector<ui::SizeLimits> cells = row_cells();
    return ui::solve_box(ui::BoxRequest{.length = root.width.get(),
                                        .spacing = kSpacing,
                                        .padding_start = kPaddingLeft,
                                        .padding_end = kPaddingRight,
                                        .cells = cells});
  });

  text.text.set_binding([this] {
    return from_parent<ui::Component>([this](ui::Component&) { return host_->notice_text(); });
  });
  text.font_size.set(theme::text_size::kSmall);
  text.color.set(theme::workspace::kBannerText);
  text.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  text.wrap.set(ui::TextWrap::WordWrap);
  text.x.set_binding([this] { return row_layout.get().cell(kTextCell).position; });
  text.width.set_binding([this] { return row_layout.get().cell(kTextCell).size; });
  // The row is 30 high at y 8, so 8 + 30 + 9 of bottom padding gives the banner's 47.
  text.y.set(kPaddingTop);
  text.height.set(kRowHeight);

  close_button.init(*this, host_->ui(), {kCloseWidth, kRowHeight});
  close_button.accessible_label.set(std::string(icon_label("close")));
  close_button.clicked.set_handler([this] { close_clicked.call(); });
  // The button keeps its own 28 width; only x comes from the row.
  close_button.root.x.set_binding([this] { return row_layout.get().cell(kCloseCell).position; });
  close_button.root.y.set(kPaddingTop);
}

std::vector<ui::SizeLimits> NoticeBanner::row_cells() const {
  const ui::TextMeasurer* measurer = context().measurer;
  if (measurer == nullptr) {
    ui::fatal("the notice banner without a text measurer");
  }
  // The text takes whatever the button leaves, however short it is.
  ui::SizeLimits text_cell = ui::text_limits(*measurer, text.style(), text.text.get(),
                                             ui::Orientation::Horizontal, ui::kNoWidthLimit, 0);
  // With an unbounded max and stretch 1, the text cell absorbs all spare width. For example, a
  // 748-wide banner gives the text 748 − 20 − 10 − 28 − 10 = 680, with the button at x 710.
  text_cell.max = ui::kMaxLength;
  text_cell.stretch = 1;
  return {text_cell, close_button.size_limits(ui::Orientation::Horizontal)};
}

ui::SizeLimits NoticeBanner::size_limits(ui::Orientation orientation) const {
  if (orientation == ui::Orientation::Vertical) {
    // The height is fixed at 47 whatever the text's length, so a long text wraps inside the
    // 30-high row and is clipped.
    return ui::fixed_limits(kHeight);
  }
  return ui::box_limits(row_cells(), kSpacing, kPaddingLeft, kPaddingRight,
                        ui::BoxAlignment::Stretch);
}

}  // namespace qm::client
