/*
 * Two small components for the conversation column, each attached to a ConversationHost before
 * `init`, which stops fatally without it. ChatIntroText is a fixed-height wrapped text whose
 * wording, y and width are read from the host. ChatStartMarker lays a label between two stretching
 * rules with a three-cell box layout along its width. Both read the host only while they have a
 * parent component, so during teardown their bindings fall back to default values.
 */
#include "client/ui/conversation/chat_intro.h"

#include <limits>

#include "client/ui/widgets/measurer_of.h"
#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

// The intro text's x inside the card, matching the card's own text inset.
constexpr float kIntroX = 24;
constexpr float kRowSpacing = 12;
constexpr float kRuleThickness = 1;
// The marker is inset this much from each side of the column, so a column 600 wide gives a marker
// 600 - 2 × 20 = 560 wide.
constexpr float kMarkerX = 20;

// A rule takes whatever the label leaves, shared with the other rule.
constexpr ui::SizeLimits kRuleLimits{.max = std::numeric_limits<float>::max(), .stretch = 1};

}  // namespace

// Runs `read` on the area only while a parent component exists; the parent itself is ignored.
template <class F>
auto ChatIntroText::from_area(F&& read) const {
  return from_parent<ui::Component>([this, &read](ui::Component&) { return read(*area_); });
}

void ChatIntroText::init() {
  if (area_ == nullptr) {
    ui::fatal("the intro text outside its conversation area");
  }
  // Once the area is gone (teardown) the wording for "no channel" stands.
  text.text.set_binding([this] {
    const bool in_channel =
        from_area([](const ConversationHost& area) { return area.channel_selected(); });
    return std::string(in_channel ? "Играйте, делитесь идеями\nи просто оставайтесь рядом."
                                  : "Свой канал, любимые люди\nи разговоры до поздней ночи.");
  });
  text.x.set(kIntroX);
  // The host supplies the y of the card's intro cell and the width, so the text sits in the card's
  // intro row.
  text.y.set_binding(
      [this] { return from_area([](const ConversationHost& area) { return area.intro_y(); }); });
  text.width.set_binding([this] {
    return from_area([](const ConversationHost& area) { return area.intro_width(); });
  });
  // Fixed at the same 42 as the card's intro cell.
  text.height.set(kHeight);
  text.font_size.set(theme::text_size::kDetail);
  text.color.set(theme::conversation::kIntroText);
  text.wrap.set(ui::TextWrap::WordWrap);
}

ui::SizeLimits ChatIntroText::size_limits(ui::Orientation orientation) const {
  // Starts from the text component's own limits, then pins the vertical range to exactly kHeight.
  ui::SizeLimits limits = TextComponent::size_limits(orientation);
  if (orientation == ui::Orientation::Vertical) {
    limits.min = kHeight;
    limits.max = kHeight;
  }
  return ui::normalise_limits(limits);
}

// Called for its side effect on the host only; the host's answer is discarded and this always
// returns false.
bool ChatIntroText::update_dynamic_nodes() {
  // Whether it is another channel matters only to the list, which is not built now.
  (void)from_area([](ConversationHost& area) { return area.note_selected_channel_shown(); });
  return false;
}

void ChatStartMarker::init() {
  if (area_ == nullptr) {
    ui::fatal("the start marker outside its conversation area");
  }
  const auto area_width = [this] {
    return from_parent<ui::Component>([this](ui::Component&) { return area_->column_width(); });
  };
  root.x.set(kMarkerX);
  root.y.set_binding([this] {
    return from_parent<ui::Component>([this](ui::Component&) { return area_->start_marker_y(); });
  });
  // Column width less 20 on each side.
  root.width.set_binding([area_width] { return area_width() - 2 * kMarkerX; });
  root.height.set(kHeight);
  // Rule, label, rule along the root's width with 12 between; e.g. width 560 and a label 130 wide
  // leave 560 - 130 - 2 × 12 = 406 for the rules, 203 each.
  row_layout_.set_binding([this] {
    const std::vector<ui::SizeLimits> cells = row_cells();
    return ui::solve_box(
        ui::BoxRequest{.length = root.width.get(), .spacing = kRowSpacing, .cells = cells});
  });
  // `cell` indexes the three parts in the same order as `row_cells`.
  std::size_t cell = 0;
  for (ui::ItemGeometry* part :
       {static_cast<ui::ItemGeometry*>(&left_rule), static_cast<ui::ItemGeometry*>(&label),
        static_cast<ui::ItemGeometry*>(&right_rule)}) {
    part->x.set_binding([this, cell] { return row_layout_.get().cell(cell).position; });
    part->width.set_binding([this, cell] { return row_layout_.get().cell(cell).size; });
    ++cell;
  }
  // Both rules are 1 high.
  for (ui::RectangleItem* rule : {&left_rule, &right_rule}) {
    rule->height.set(kRuleThickness);
    rule->background.set(theme::kRule);
  }
  label.text.set("НАЧАЛО РАЗГОВОРА");
  label.font_size.set(theme::text_size::kTiny);
  label.color.set(theme::conversation::kIntroLabel);
  label.letter_spacing.set(1);
  label.height.set(kHeight);
}

// The label's single-line width between two stretching rule cells, in rule-label-rule order.
std::vector<ui::SizeLimits> ChatStartMarker::row_cells() const {
  return {kRuleLimits,
          ui::text_limits(measurer_of(*this), label.style(), label.text.get(),
                          ui::Orientation::Horizontal, ui::kNoWidthLimit, 0),
          kRuleLimits};
}

// Horizontal gives the row's limits with the label's natural width; vertical combines the three
// cells across the row and then pins the height to 20.
ui::SizeLimits ChatStartMarker::size_limits(ui::Orientation orientation) const {
  if (orientation == ui::Orientation::Horizontal) {
    return ui::normalise_limits(
        ui::box_limits(row_cells(), kRowSpacing, 0, 0, ui::BoxAlignment::Stretch));
  }
  const std::vector<ui::SizeLimits> across{
      kRuleLimits,
      ui::text_limits(measurer_of(*this), label.style(), label.text.get(),
                      ui::Orientation::Vertical, ui::kNoWidthLimit, 0),
      kRuleLimits};
  ui::SizeLimits limits = ui::box_cross_limits(across, 0, 0);
  limits.min = kHeight;
  limits.max = kHeight;
  return ui::normalise_limits(limits);
}

}  // namespace qm::client
