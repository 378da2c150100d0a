#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "client/ui/conversation/conversation_host.h"
#include "client/ui/conversation/message_row.h"
#include "ui/model/component.h"
#include "ui/model/families.h"
#include "ui/model/item_tree.h"
#include "ui/model/repeater.h"
#include "ui/widgets/scroll_view.h"

namespace qm::client {

// The selected channel's messages, oldest first, in a scroll view: only the rows in and next
// to the visible part are built. A new model of the same channel keeps the scroll position;
// opening another channel shows its newest message, and so does a resize while it was shown.
// It never scrolls by itself otherwise.
class MessageList final : public ui::ComponentOf<MessageList>, public MessageRowHost {
 public:
  static constexpr float kMinimumLength = 50;
  using ComponentOf::ComponentOf;

  ui::ScrollView scroll;
  ui::Repeater<MessageRow> rows{scroll.content};

  static ui::NodeDecl declare_tree() {
    ui::NodeDecl decl =
        ui::ScrollView::declare_tree<&MessageList::scroll>(ui::dynamic<&MessageList::rows>());
    decl.accessible = true;
    return decl;
  }
  static ui::A11yList accessible_parts() {
    return ui::accessible(ui::vertical_list<&MessageList::scroll, &ui::ScrollView::root>());
  }
  static constexpr auto dynamic_parts() { return ui::DynamicParts<&MessageList::rows>{}; }

  // Before `init`, by the area that shows the list; the area outlives it.
  void attach(ConversationHost& area) { area_ = &area; }

  // What its rows read.
  [[nodiscard]] const UiState& ui() const override { return area_->ui(); }
  [[nodiscard]] float row_width() const override { return scroll.root.width.get(); }

  void init() override;
  // Before the rows: a channel other than the one shown last opens at its newest message, and
  // a resize keeps the newest message in view when the last placement showed it.
  bool update_dynamic_nodes() override;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;

 private:
  ConversationHost* area_ = nullptr;
  // The list's width and height at the last update.
  std::pair<float, float> placed_size_;
};

}  // namespace qm::client
