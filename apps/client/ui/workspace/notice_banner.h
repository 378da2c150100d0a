#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/box_layout.h"
#include "ui/model/component.h"
#include "ui/model/items.h"

namespace qm::client {

class NoticeBannerCloseIcon final : public ButtonIcon<NoticeBannerCloseIcon, 30> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "close";
};

// What the banner reads from and asks of the screen that holds it; the screen outlives the
// banner's use of it.
class NoticeBannerHost {
 public:
  [[nodiscard]] virtual UiState& ui() const = 0;
  // The banner's width and the status text it shows; tracked.
  [[nodiscard]] virtual float banner_width() const = 0;
  [[nodiscard]] virtual std::string notice_text() const = 0;
  virtual void clear_notice() = 0;

 protected:
  NoticeBannerHost() = default;
  NoticeBannerHost(const NoticeBannerHost&) = default;
  NoticeBannerHost& operator=(const NoticeBannerHost&) = default;
  ~NoticeBannerHost() = default;
};

// The strip under the channel header that shows the window's status text with a button that
// clears it. It lives while the text is not empty; closing only empties the text. The screen
// that holds it attaches itself before `init`. UI thread only.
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

  void attach(NoticeBannerHost& host) { host_ = &host; }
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

  NoticeBannerHost* host_ = nullptr;
};

}  // namespace qm::client
