#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "ui/layout/box_layout.h"
#include "ui/model/component.h"
#include "ui/model/items.h"

namespace qm::client {

class NoticeBannerCloseIcon final : public ButtonIcon<NoticeBannerCloseIcon, 30> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "close";
};

// The strip under the channel header that shows the window's status text with a button that
// clears it. It lives while the text is not empty; closing only empties the text. Its parent
// is the workspace screen. UI thread only.
class NoticeBanner final : public ui::ComponentOf<NoticeBanner> {
 public:
  using ComponentOf::ComponentOf;

  static constexpr float kHeight = 47;

  static ui::NodeDecl declare_tree() {
    return ui::item<&NoticeBanner::root>(
        ui::accessible_item<&NoticeBanner::text>(),
        IconButton<NoticeBannerCloseIcon>::declare_tree<&NoticeBanner::close_button>());
  }
  static constexpr auto dynamic_parts() {
    return IconButton<NoticeBannerCloseIcon>::dynamic_parts<&NoticeBanner::close_button>();
  }
  static ui::A11yList accessible_parts() {
    return ui::accessible(ui::a11y<&NoticeBanner::text>(), ui::a11y<&NoticeBanner::close_button>());
  }

  void init() override;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;

  // Empties the window's status text.
  ui::Callback<void()> close_clicked;
  // The text, then the close button.
  enum RowCell : std::size_t { kTextCell, kCloseCell };
  ui::Property<ui::BoxLayout> row_layout;

  ui::RectangleItem root;
  ui::TextItem text;
  IconButton<NoticeBannerCloseIcon> close_button;

 private:
  [[nodiscard]] std::vector<ui::SizeLimits> row_cells() const;
};

}  // namespace qm::client
