/*
 * Answers accessibility queries for a vertical list, and indexes per-node accessibility answers.
 * A11yTable keeps one slot per node of the type; a node declared twice or a dynamic node is fatal.
 */
#include "ui/model/accessible_parts.h"

#include "ui/fatal.h"

namespace qm::ui {

std::optional<std::string> detail::vertical_list_texts(const Component&, A11yTextKind kind) {
  return kind == A11yTextKind::Orientation ? std::optional<std::string>("vertical") : std::nullopt;
}

A11yTable::A11yTable(const ComponentType& type, std::span<const A11yAnswers> answers)
    : by_node_(type.nodes.size()) {
  for (const A11yAnswers& entry : answers) {
    const std::uint32_t node = find_node(type, entry.node);
    if (type.nodes[node].kind != NodeKind::Item) {
      fatal("accessible parts: answers for a dynamic node");
    }
    if (by_node_[node]) {
      fatal("accessible parts: a node declared twice");
    }
    by_node_[node] = entry;
  }
}

}  // namespace qm::ui
