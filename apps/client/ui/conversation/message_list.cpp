/*
 * Builds the list's scroll view, attaches each message row to the list, and decides before each
 * refresh of the rows whether to jump to the newest message.
 */
#include "client/ui/conversation/message_list.h"

#include <utility>

#include "ui/fatal.h"

namespace qm::client {

void MessageList::init() {
  if (area_ == nullptr) {
    ui::fatal("a message list outside its conversation area");
  }
  scroll.init(*this);
  rows.row_setup = [this](MessageRow& row) { row.attach(*this); };
}

bool MessageList::update_dynamic_nodes() {
  const bool switched = from_parent<ui::Component>(
      [this](ui::Component&) { return area_->note_selected_channel_shown(); });
  // Kept from the top alone, a shrinking list would leave its newest message cut off below.
  const std::pair<float, float> size{scroll.root.width.get_untracked(),
                                     scroll.root.height.get_untracked()};
  // `std::exchange` stores the new size and compares it with the old one. The first update
  // compares against the zero pair, so any real size counts as a resize.
  const bool resized = std::exchange(placed_size_, size) != size;
  // A switch of channel always scrolls to the end; a resize does so only when the end was already
  // shown.
  if (switched || (resized && rows.end_shown())) {
    rows.show_end();
  }
  return ComponentOf::update_dynamic_nodes();
}

ui::SizeLimits MessageList::size_limits(ui::Orientation) const {
  return ui::SizeLimits{.min = kMinimumLength, .stretch = 1};
}

}  // namespace qm::client
