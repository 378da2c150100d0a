/*
 * Lays out the channel header as a web of property bindings. Inputs such as `channel_name`,
 * `online`, `busy` and `compact` feed derived properties: the invite button's enabled state,
 * label, padding and minimum width. These in turn drive the texts and the invite button.
 * `row_layout` solves one horizontal box over six fixed places, and each item's x and width bind
 * to the cell of its place. `title_layout` stacks the title over the subtitle inside a block of
 * button height. The drawer and settings buttons are conditionals set up into the same row when
 * they appear, which needs `init` to have stored the `UiState` first.
 */
#include "client/ui/workspace/channel_header.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "client/ui/widgets/icon_labels.h"
#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/placed_box.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

constexpr float kPaddingLeft = 24;
constexpr float kPaddingRight = 20;
constexpr float kSpacing = 12;
// Row items start 18 down and are 42 high, so they end at 60 and leave 17 of the 77-high header
// below them.
constexpr float kItemY = 18;
constexpr float kButtonWidth = 38;
constexpr float kButtonHeight = 42;
constexpr float kBadgeSide = 39;
// The badge icon is placed 9 in from the badge's top-left corner.
constexpr float kBadgeIconInset = 9;
constexpr float kTitleSpacing = 5;
constexpr float kInviteSpacing = 8;

// Violet while it can invite, the dimmed fill otherwise; the pointer changes nothing.
constexpr ButtonStyle kInviteButtonStyle = kOutlinedButtonStyle;

// The row's places, in order.
enum Slot : std::size_t {
  // The enumerators double as place indices for `solve_box_in_places`: `kDrawer` is 0 and
  // `kSettings` is 5. `kSlots` (6) sizes the place table, so a new place must go before it.
  kDrawer,
  kBadgeSlot,
  kTitleSlot,
  kSpacerSlot,
  kInvite,
  kSettings,
  kSlots
};

}  // namespace

void ChannelHeader::init(ui::Component& host, UiState& ui) {
  // This is stored first because the conditional buttons' setup reads it and stops with a fatal
  // error while it is still null.
  ui_ = &ui;
  root.background.set(theme::workspace::kHeaderFill);
  bottom_rule.background.set(theme::kRule);
  // With a height of 1, the rule covers the header's last row, y 76 of 0–76.
  bottom_rule.y.set(kHeight - 1);
  bottom_rule.height.set(1);
  bottom_rule.width.set_binding([this] { return width.get(); });

  // All three conditions are needed: for example, while online with no channel selected, the name
  // is empty and the button stays dimmed.
  invite_enabled.set_binding(
      [this] { return online.get() && !channel_name.get().empty() && !busy.get(); });
  // An empty label also hides the label part (see `init_invite_button`) and switches the padding
  // and minimum width below.
  invite_label.set_binding(
      [this] { return compact.get() ? std::string() : std::string(ChannelHeaderNote::kText); });
  invite_accessible_label.set_binding([this] {
    const std::string& label = invite_label.get();
    // The icon-only button still needs a name, so it falls back to the label for the "link" icon.
    return label.empty() ? std::string(icon_label("link")) : label;
  });
  // Compact gives padding 9 and a minimum width of 38, like the square icon buttons; otherwise the
  // padding is 12 and the minimum width 64.
  invite_padding.set_binding([this] { return invite_label.get().empty() ? 9.0F : 12.0F; });
  invite_min_width.set_binding(
      [this] { return invite_label.get().empty() ? kButtonWidth : 64.0F; });

  drawer_button.condition.set_binding([this] { return compact.get(); });
  settings_button.condition.set_binding([this] { return show_channel_settings.get(); });

  // `init_row` binds to the texts and to the invite button that these two calls configure.
  init_texts();
  init_invite_button(host, ui);
  const ui::TextMeasurer* measurer = host.context().measurer;
  // Text limits for the row cannot be computed without a measurer, so this case stops the program.
  if (measurer == nullptr) {
    ui::fatal("the channel header without a text measurer");
  }
  init_row(*measurer);
}

void ChannelHeader::init_texts() {
  badge.background.set(theme::workspace::kHeaderBadgeFill);
  badge.border_radius.set(13);
  badge.width.set(kBadgeSide);
  badge.height.set(kBadgeSide);
  badge_icon.image.x.set(kBadgeIconInset);
  badge_icon.image.y.set(kBadgeIconInset);
  // The icon is "spark" while no channel is selected and "hash" once one is.
  badge_icon.icon_name.set_binding(
      [this] { return std::string(channel_name.get().empty() ? "spark" : "hash"); });

  title.text.set_binding([this] {
    const std::string& name = channel_name.get();
    return name.empty() ? std::string("Твой Quillmoor") : name;
  });
  title.font_size.set(theme::text_size::kLargeHeading);
  title.font_weight.set(700);
  title.color.set(theme::kPrimaryText);
  // Both lines are measured without a width limit but get only the title block's width, so they
  // elide rather than wrap.
  title.overflow.set(ui::TextOverflow::Elide);
  subtitle.text.set_binding(
      [this] { return online.get() ? std::string("Место для своих") : connection_status.get(); });
  subtitle.font_size.set(theme::text_size::kCaption);
  subtitle.color.set_binding(
      [this] { return ui::Brush(online.get() ? theme::kSecondaryText : theme::kAlert); });
  subtitle.overflow.set(ui::TextOverflow::Elide);
}

void ChannelHeader::init_invite_button(ui::Component& host, UiState& ui) {
  // The width given here is 0; the real width is bound later to the row's invite cell in
  // `init_row`.
  invite_button.init(host, ui, {0, kButtonHeight}, kInviteButtonStyle);
  invite_button.label.condition.set_binding([this] { return !invite_label.get().empty(); });
  invite_button.dimmed.set_binding([this] { return !invite_enabled.get(); });
  invite_button.accessible_label.set_binding([this] { return invite_accessible_label.get(); });
  invite_button.clicked.set_handler([this] { invite_requested.call(); });
  // The padding follows the label, which the shared style cannot.
  invite_button.row_layout.set_binding([this] {
    // The icon cell always comes first; the label cell is added only while the label conditional
    // has an instance.
    std::vector<ui::SizeLimits> cells{ui::icon_limits(ui::Orientation::Horizontal, kButtonHeight)};
    if (const auto label = invite_button.label.instance()) {
      cells.push_back(label->size_limits(ui::Orientation::Horizontal));
    }
    // The length is the width the header row gave the button, so its inner box is solved within
    // the same width `invite_width_limits` asked for.
    return ui::solve_box(ui::BoxRequest{.length = invite_button.root.width.get(),
                                        .spacing = kInviteSpacing,
                                        .padding_start = invite_padding.get(),
                                        .padding_end = invite_padding.get(),
                                        .alignment = ui::BoxAlignment::Centre,
                                        .cells = cells});
  });
}

ui::SizeLimits ChannelHeader::invite_width_limits() const {
  // These cells must stay the same as the ones in the button's own `row_layout`; otherwise the
  // width the row grants and the layout inside it would disagree.
  std::vector<ui::SizeLimits> cells{ui::icon_limits(ui::Orientation::Horizontal, kButtonHeight)};
  if (const auto label = invite_button.label.instance()) {
    cells.push_back(label->size_limits(ui::Orientation::Horizontal));
  }
  ui::SizeLimits limits = ui::box_limits(cells, kInviteSpacing, invite_padding.get(),
                                         invite_padding.get(), ui::BoxAlignment::Centre);
  // This lifts the minimum to `invite_min_width` and keeps preferred and max no smaller. For
  // example, an icon-only box narrower than 38 is widened to 38.
  limits.min = std::max(limits.min, invite_min_width.get());
  limits.preferred = std::max(limits.preferred, limits.min);
  limits.max = std::max(limits.max, limits.min);
  // A stretch of 0 keeps the button at its width, leaving any extra row width to the other cells.
  limits.stretch = 0;
  return limits;
}

void ChannelHeader::init_row(const ui::TextMeasurer& measurer) {
  // Measures one text line's limits along `orientation`, with no width limit, for both the row and
  // the title block.
  const auto text_cell = [&measurer](const ui::TextItem& text, ui::Orientation orientation) {
    return ui::text_limits(measurer, text.style(), text.text.get(), orientation, ui::kNoWidthLimit,
                           0);
  };
  row_layout.set_binding([this, text_cell] {
    // The title place's width limits are combined by `box_cross_limits` from both lines, since the
    // two share one block.
    const std::array<ui::SizeLimits, 2> texts{text_cell(title, ui::Orientation::Horizontal),
                                              text_cell(subtitle, ui::Orientation::Horizontal)};
    // A button's cell is added only while its conditional holds an instance; otherwise its place
    // keeps zeros, and the other places keep their indices.
    const bool drawer = drawer_button.instance() != nullptr;
    const bool settings = settings_button.instance() != nullptr;
    ui::PlacedCells row;
    if (drawer) row.add(kDrawer, ui::fixed_limits(kButtonWidth));
    row.add(kBadgeSlot, ui::fixed_limits(kBadgeSide));
    row.add(kTitleSlot, ui::box_cross_limits(texts, 0, 0));
    row.add(kSpacerSlot, ui::SizeLimits{});
    row.add(kInvite, invite_width_limits());
    if (settings) row.add(kSettings, ui::fixed_limits(kButtonWidth));
    // The row is 24 in from the left, 20 from the right, with 12 between cells.
    return ui::solve_box_in_places(ui::BoxRequest{.length = width.get(),
                                                  .spacing = kSpacing,
                                                  .padding_start = kPaddingLeft,
                                                  .padding_end = kPaddingRight,
                                                  .cells = row.cells},
                                   row.places, kSlots);
  });
  // These helpers make bindings that read one place's position or size from `row_layout`, so every
  // item follows each re-solve.
  const auto x_of = [this](Slot slot) {
    return [this, slot] { return row_layout.get().cell(slot).position; };
  };
  const auto width_of = [this](Slot slot) {
    return [this, slot] { return row_layout.get().cell(slot).size; };
  };
  badge.x.set_binding(x_of(kBadgeSlot));
  badge.y.set(kItemY);
  title_block.x.set_binding(x_of(kTitleSlot));
  title_block.width.set_binding(width_of(kTitleSlot));
  title_block.y.set(kItemY);
  title_block.height.set(kButtonHeight);
  spacer.x.set_binding(x_of(kSpacerSlot));
  spacer.width.set_binding(width_of(kSpacerSlot));
  spacer.y.set(kItemY);
  spacer.height.set(kButtonHeight);
  invite_button.root.x.set_binding(x_of(kInvite));
  invite_button.root.width.set_binding(width_of(kInvite));
  invite_button.root.y.set(kItemY);

  // The two lines are centred with 5 between them inside the block's 42 height.
  title_layout.set_binding([this, text_cell] {
    const std::array<ui::SizeLimits, 2> cells{text_cell(title, ui::Orientation::Vertical),
                                              text_cell(subtitle, ui::Orientation::Vertical)};
    return ui::solve_box(ui::BoxRequest{.length = kButtonHeight,
                                        .spacing = kTitleSpacing,
                                        .alignment = ui::BoxAlignment::Centre,
                                        .cells = cells});
  });
  // Cell 0 is the title and cell 1 the subtitle, matching the order of the `cells` array above;
  // both lines span the block's whole width.
  for (std::size_t cell = 0; cell < 2; ++cell) {
    ui::TextItem& text = cell == 0 ? title : subtitle;
    text.width.set_binding([this] { return title_block.width.get(); });
    text.y.set_binding([this, cell] { return title_layout.get().cell(cell).position; });
    text.height.set_binding([this, cell] { return title_layout.get().cell(cell).size; });
  }
}

void ChannelHeader::set_up_drawer_button(ChannelHeaderTitle& button) {
  // Runs when the conditional creates the button. The accessible label matches its "hash" icon.
  set_up_icon_button(button, kDrawer);
  button.button.accessible_label.set(std::string(icon_label("hash")));
  button.button.clicked.set_handler([this] { channels_toggled.call(); });
}

void ChannelHeader::set_up_settings_button(ChannelHeaderSettingsButton& button) {
  set_up_icon_button(button, kSettings);
  button.button.accessible_label.set(std::string(icon_label("settings")));
  button.button.clicked.set_handler([this] { settings_requested.call(); });
}

template <class Part>
void ChannelHeader::set_up_icon_button(Part& part, std::size_t slot) {
  // `ui_` is set only by `init`, so a button created before then stops here.
  if (ui_ == nullptr) {
    ui::fatal("a header button before its header was set up");
  }
  part.set_up(*ui_, {kButtonWidth, kButtonHeight});
  // Only x follows the row; the width comes from the fixed 38 by 42 size passed to `set_up`,
  // matching the row's fixed cell.
  part.button.root.x.set_binding([this, slot] { return row_layout.get().cell(slot).position; });
  part.button.root.y.set(kItemY);
}

}  // namespace qm::client
