/*
 * Lays out the workspace's left rail as a single column. A box solver splits the rail's height
 * into nine cells, and each placed item's y and height, or just the y for the buttons, follow its
 * cell, so a height change moves everything together. The logo button and four icon buttons raise
 * the rail's callbacks, and a badge shows online or offline from the online property.
 */
#include "client/ui/workspace/workspace_rail.h"

#include <array>
#include <tuple>
#include <type_traits>

#include "client/ui/widgets/icon_labels.h"
#include "client/ui/widgets/theme.h"
#include "client/ui/window/logo.h"
#include "ui/layout/box_layout.h"

namespace qm::client {
namespace {

constexpr float kCellX = 12;
constexpr float kCellWidth = 48;
constexpr float kPaddingTop = 20;
constexpr float kPaddingBottom = 18;
constexpr float kSpacing = 14;
constexpr float kLogoSide = 48;
constexpr float kButtonHeight = 46;
constexpr float kSettingsHeight = 42;
constexpr float kBadgeHeight = 28;
constexpr float kDotSide = 6;
constexpr float kDotX = 21;
constexpr float kBadgeTextY = 13;
constexpr float kBadgeTextHeight = 12;

// The cells of the column, in order; the spacer takes what the fixed ones leave.
enum Cell : std::size_t {
  // The order matches kCells index for index; column_layout.cell(cell) relies on this.
  kLogo,
  kGap,
  kDivider,
  kChannels,
  kNewChannel,
  kJoinLink,
  kSpacer,
  kBadge,
  kSettings
};
// The fixed cells sum to 269 (48 + 12 + 1 + 3 × 46 + 28 + 42). With padding of 20 and 18 and eight
// gaps of 14 the fixed part is 419, so at height 800 the spacer gets 381.
constexpr std::array<ui::SizeLimits, 9> kCells{ui::fixed_limits(kLogoSide),
                                               ui::fixed_limits(12),
                                               ui::fixed_limits(1),
                                               ui::fixed_limits(kButtonHeight),
                                               ui::fixed_limits(kButtonHeight),
                                               ui::fixed_limits(kButtonHeight),
                                               ui::SizeLimits{},
                                               ui::fixed_limits(kBadgeHeight),
                                               ui::fixed_limits(kSettingsHeight)};

}  // namespace

// The empty layout function gives the logo button no inner cells, whatever the orientation.
void RailLogoButton::init(ui::Component& host, UiState& ui, ButtonSize size) {
  init_core(host, ui, size, kIconButtonStyle,
            [](ui::Orientation) { return std::vector<ui::SizeLimits>{}; });
}

void WorkspaceRail::init(ui::Component& host, UiState& ui) {
  root.background.set(theme::kWindowFill);
  edge.background.set(theme::kRule);
  // A rule one pixel wide on the rail's last column, as tall as the rail.
  edge.x.set(kWidth - 1);
  edge.width.set(1);
  edge.height.set_binding([this] { return height.get(); });

  // Recomputed whenever height changes; every placed item reads from this one result.
  column_layout.set_binding([this] {
    return ui::solve_box(ui::BoxRequest{.length = height.get(),
                                        .spacing = kSpacing,
                                        .padding_start = kPaddingTop,
                                        .padding_end = kPaddingBottom,
                                        .cells = kCells});
  });
  // x and width are fixed, while y and height come from the solved cell, so the spacer and the
  // badge shift together when the height changes.
  const auto place = [this](ui::ItemGeometry& item, Cell cell) {
    item.x.set(kCellX);
    item.width.set(kCellWidth);
    item.y.set_binding([this, cell] { return column_layout.get().cell(cell).position; });
    item.height.set_binding([this, cell] { return column_layout.get().cell(cell).size; });
  };
  place(logo_block, kLogo);
  place(gap, kGap);
  place(divider, kDivider);
  place(spacer, kSpacer);
  place(badge, kBadge);
  divider.background.set(theme::kRule);

  logo.source.set(std::string(kLogoSvg));
  logo.width.set(kLogoSide);
  logo.height.set(kLogoSide);
  // The logo button is sized to the logo, 48 square, not to the cell.
  logo_button.init(host, ui, {kLogoSide, kLogoSide});
  logo_button.accessible_label.set(std::string(icon_label("hash")));
  logo_button.clicked.set_handler([this] { channels_requested.call(); });

  channels_button.init(host, ui, {kCellWidth, kButtonHeight});
  new_channel_button.init(host, ui, {kCellWidth, kButtonHeight});
  join_link_button.init(host, ui, {kCellWidth, kButtonHeight});
  settings_button.init(host, ui, {kCellWidth, kSettingsHeight});
  // The channels button always looks like the rail's selected entry.
  channels_button.active.set(true);
  // Each tuple ties a button to the callback it raises, its cell and its icon name. Button heights
  // come from init above; only their y follows the layout.
  for (const auto& [button, raises, cell, icon] :
       {std::tuple<ButtonCore&, ui::Callback<void()>&, Cell, std::string_view>{
            channels_button, channels_toggled, kChannels, "hash"},
        {new_channel_button, create_channel_requested, kNewChannel, "plus"},
        {join_link_button, join_link_requested, kJoinLink, "link"},
        {settings_button, app_settings_requested, kSettings, "settings"}}) {
    button.accessible_label.set(std::string(icon_label(icon)));
    // The tuples are temporaries, but raises refers to one of the rail's own callback members, so
    // the captured reference stays valid after the loop.
    button.clicked.set_handler([&raises = raises] { raises.call(); });
    button.root.x.set(kCellX);
    button.root.y.set_binding(
        [this, cell = cell] { return column_layout.get().cell(cell).position; });
  }
  // The rail's settings open the whole settings page, and say so.
  settings_button.accessible_label.set("Настройки и о программе");

  badge_dot.x.set(kDotX);
  badge_dot.width.set(kDotSide);
  badge_dot.height.set(kDotSide);
  badge_dot.border_radius.set(kDotSide / 2);
  // The dot and the text below both follow online.
  badge_dot.background.set_binding(
      [this] { return ui::Brush(online.get() ? theme::kOnline : theme::kAlert); });
  badge_text.y.set(kBadgeTextY);
  badge_text.width.set(kCellWidth);
  badge_text.height.set(kBadgeTextHeight);
  badge_text.font_size.set(theme::text_size::kBadge);
  badge_text.letter_spacing.set(1);
  badge_text.color.set(theme::kSecondaryText);
  badge_text.horizontal_alignment.set(ui::TextHorizontalAlignment::Centre);
  badge_text.text.set_binding([this] { return std::string(online.get() ? "СЕТЬ" : "ОФЛАЙН"); });
}

}  // namespace qm::client
