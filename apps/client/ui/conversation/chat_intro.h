#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/ui/conversation/conversation_host.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/size_limits.h"
#include "ui/model/component.h"
#include "ui/model/families.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"

// What the conversation column says around its messages: the invitation inside the card
// while the channel is empty, and the divider over the first message once it is not.
namespace qm::client {

// Two lines inside the conversation card, worded for "no channel yet" or "a quiet channel".
class ChatIntroText final : public ui::TextComponent<ChatIntroText> {
 public:
  static constexpr float kHeight = 42;
  using TextComponent::TextComponent;

  // Before `init`, by the area that shows it; the area lives as long as the parent does.
  void attach(ConversationHost& area) { area_ = &area; }

  void init() override;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
  // Tells the area which channel it shows while it has no messages.
  bool update_dynamic_nodes() override;

 private:
  // `read(area)` while the parent lives, the result type's default after.
  template <class F>
  [[nodiscard]] auto from_area(F&& read) const;

  ConversationHost* area_ = nullptr;
};

// "НАЧАЛО РАЗГОВОРА" between two thin rules, above the message list.
class ChatStartMarker final : public ui::ComponentOf<ChatStartMarker> {
 public:
  static constexpr float kHeight = 20;
  using ComponentOf::ComponentOf;

  ui::EmptyItem root;
  ui::RectangleItem left_rule;
  ui::TextItem label;
  ui::RectangleItem right_rule;

  static ui::NodeDecl declare_tree() {
    return ui::item<&ChatStartMarker::root>(ui::item<&ChatStartMarker::left_rule>(),
                                            ui::accessible_item<&ChatStartMarker::label>(),
                                            ui::item<&ChatStartMarker::right_rule>());
  }
  static ui::A11yList accessible_parts() {
    return ui::accessible(ui::a11y<&ChatStartMarker::label>());
  }

  // Before `init`, by the area that shows it.
  void attach(ConversationHost& area) { area_ = &area; }

  void init() override;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;

 private:
  [[nodiscard]] std::vector<ui::SizeLimits> row_cells() const;

  ConversationHost* area_ = nullptr;
  // Rule, label, rule.
  ui::Property<ui::BoxLayout> row_layout_;
};

}  // namespace qm::client
