#pragma once

#include "ui/model/component.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"

// The workspace's embedded parts (rail, channel column, header, chat, members column) sit in
// its own tree. It answers accessibility for a part's inner nodes by asking the part, with its
// local node number (the root is 0) where the part declares
//   ui::ItemRole item_role(std::uint32_t local) const;
//   std::optional<std::string> item_a11y_text(std::uint32_t local, ui::A11yTextKind) const;
//   ui::ActionSet item_actions(std::uint32_t local) const;
//   void perform_item_action(std::uint32_t local, const ui::ItemAction&);
// or with the item itself where the part answers by item; and nothing for what it leaves out.
namespace qm::client {

// What an interim conditional builds, for a part whose content comes later: nothing to see.
class InterimPart final : public ui::ComponentOf<InterimPart> {
 public:
  using ComponentOf::ComponentOf;
  static ui::NodeDecl declare_tree() { return ui::item<&InterimPart::root>(); }
  ui::EmptyItem root;
};

}  // namespace qm::client
