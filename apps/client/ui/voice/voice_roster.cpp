/*
 * Implements the voice roster. It shows a header counting participants, then either an empty note
 * or a scrolling list, chosen by the entry count. `init` binds the header, the root's size and a
 * column layout solved over the header cell and whichever branch is built. When a conditional
 * builds a branch, it calls `place_empty_text` or `place_list`, which ties the branch's y and
 * length to the column's second cell. The list hands its rows' volume requests to the roster's
 * callback, and the rows reach the window state through the roster.
 */
#include "client/ui/voice/voice_roster.h"

#include <algorithm>

#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

// Used by `height`: two participants give 34 + 84 = 118; four or more give 202, capped at 188.
constexpr float kRowRoom = 42;
constexpr float kFirstRowRoom = 34;

}  // namespace

void VoiceRosterEmptyText::init() {
  text.text.set("Пока никто не подключён");
  text.font_size.set(theme::text_size::kCaption);
  text.color.set(theme::kSecondaryText);
  text.wrap.set(ui::TextWrap::WordWrap);
}

ui::SizeLimits VoiceRosterEmptyText::size_limits(ui::Orientation orientation) const {
  if (orientation == ui::Orientation::Vertical) {
    return ui::fixed_limits(kHeight);
  }
  return TextComponent::size_limits(orientation);
}

void VoiceRosterList::init() {
  scroll.init(*this);
  // Until the roster attaches it, a list is the narrowest a list may be.
  scroll.root.width.set_binding(
      [this] { return roster_ ? std::max(kMinimumLength, roster_->width.get()) : kMinimumLength; });
  // A row built before the roster attached the list has no host, which its set-up reports.
  rows.row_setup = [this](VoiceRosterRow& row) {
    if (roster_ != nullptr) {
      row.attach(*this);
    }
  };
}

// Requires an attached roster; the rows call this through their host interface.
UiState& VoiceRosterList::ui() const { return roster_->ui(); }

void VoiceRosterList::open_user_volume(const VoiceRosterEntry& entry) {
  // Without a roster the request is dropped; otherwise id, nickname and volume pass on unchanged.
  if (roster_ != nullptr) {
    roster_->open_user_volume.call(entry.id, entry.nickname, entry.volume);
  }
}

ui::SizeLimits VoiceRosterList::size_limits(ui::Orientation) const {
  // In either direction it asks for at least 50 and takes leftover length with stretch 1.
  return ui::SizeLimits{.min = kMinimumLength, .stretch = 1};
}

void VoiceRoster::init(const ui::Component& host, UiState& ui) {
  host_ = &host;
  ui_ = &ui;
  header.font_size.set(theme::text_size::kLabel);
  header.font_weight.set(600);
  header.color.set(theme::kSecondaryText);
  header.height.set(kHeaderHeight);
  // The text recomputes with the count; three entries give "В ГОЛОСЕ · 3".
  header.text.set_binding([this] { return "В ГОЛОСЕ · " + std::to_string(count()); });
  header.width.set_binding([this] { return width.get(); });
  root.width.set_binding([this] { return width.get(); });
  // The root's height follows the count through `height()`, not the column's measure.
  root.height.set_binding([this] { return height(); });
  column_.set_binding([this] {
    const std::vector<ui::SizeLimits> cells = column_cells(ui::Orientation::Vertical);
    return ui::solve_box(ui::BoxRequest{.length = height(),
                                        .spacing = kSpacing,
                                        .alignment = ui::BoxAlignment::Stretch,
                                        .cells = cells});
  });
  header.y.set_binding([this] { return column_.get().cell(kHeaderCell).position; });
  // Each count builds exactly one branch: zero builds the note, and any more builds the list.
  empty_text.condition.set_binding([this] { return count() == 0; });
  list.condition.set_binding([this] { return count() > 0; });
}

std::size_t VoiceRoster::count() const {
  const RowModel<VoiceRosterEntry> model = entries.get();
  // A null model counts as zero participants.
  return model ? model->row_count() : 0;
}

float VoiceRoster::height() const {
  // `max(1, …)` keeps one row's room for the empty note.
  const auto rows = static_cast<float>(std::max<std::size_t>(1, count()));
  return std::min(kTallest, kFirstRowRoom + kRowRoom * rows);
}

std::vector<ui::SizeLimits> VoiceRoster::column_cells(ui::Orientation orientation) const {
  const ui::TextMeasurer* measurer = host_->context().measurer;
  // The header must be measured to build the column, so a missing measurer stops the program.
  if (measurer == nullptr) {
    ui::fatal("a voice roster without a text measurer");
  }
  ui::SizeLimits header_cell = ui::text_limits(*measurer, header.style(), header.text.get(),
                                               orientation, ui::kNoWidthLimit, 0);
  if (orientation == ui::Orientation::Vertical) {
    // Vertically the header is pinned to 22, whatever height the text measures.
    header_cell.min = kHeaderHeight;
    header_cell.max = kHeaderHeight;
  }
  std::vector<ui::SizeLimits> cells{header_cell};
  // Only built branches add a cell, so the branch's cell follows whichever conditional holds an
  // instance.
  if (const auto text = empty_text.instance()) {
    cells.push_back(text->size_limits(orientation));
  }
  if (const auto l = list.instance()) {
    cells.push_back(l->size_limits(orientation));
  }
  return cells;
}

ui::SizeLimits VoiceRoster::measure(ui::Orientation orientation) const {
  std::vector<ui::SizeLimits> cells = column_cells(orientation);
  if (orientation == ui::Orientation::Vertical) {
    return ui::box_limits(cells, kSpacing, 0, 0, ui::BoxAlignment::Stretch);
  }
  return ui::box_cross_limits(cells, 0, 0);
}

ui::SizeLimits VoiceRoster::size_limits(ui::Orientation orientation) const {
  ui::SizeLimits limits = measure(orientation);
  if (orientation == ui::Orientation::Vertical) {
    // The vertical limits are pinned to `height()`, so the host gives exactly the rows' room
    // whatever the column measures.
    limits.min = height();
    limits.max = limits.min;
  }
  return ui::normalise_limits(limits);
}

std::size_t VoiceRoster::branch_count(Branch branch) const {
  const ui::InstanceRange range =
      branch == Branch::EmptyText ? empty_text.instance_range() : list.instance_range();
  // The instance range is 0 or 1 long, so this yields whether the branch is built.
  return range.end - range.first;
}

float VoiceRoster::branch_y() const { return column_.get().cell(kBranchCell).position; }

float VoiceRoster::branch_length() const { return column_.get().cell(kBranchCell).size; }

void VoiceRoster::place_empty_text(VoiceRosterEmptyText& text) {
  ui::TextItem& item = text.text;
  item.y.set_binding([this] { return branch_y(); });
  item.width.set_binding([this] { return width.get(); });
  // The note keeps its fixed 34 height inside the branch cell.
  item.height.set(VoiceRosterEmptyText::kHeight);
}

void VoiceRoster::place_list(VoiceRosterList& l) {
  // Attaching lets the list's rows reach the window state and the volume callback through this
  // roster.
  l.attach(*this);
  l.scroll.root.y.set_binding([this] { return branch_y(); });
  l.scroll.root.height.set_binding([this] { return branch_length(); });
  // The rows follow the roster's entries, so a new model from the host rebuilds them.
  l.rows.model.set_binding([this] { return entries.get(); });
}

}  // namespace qm::client
