#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm::ui {

class Component;

// The teardowns of one component tree as they happen, for tests that check their order.
// Switched on per tree by pointing `TreeContext::teardown_trace` at a trace that outlives
// the tree; off, a teardown pays one null test per step, so it is always compiled and the
// same in every build. For each component torn down it records, nested under the
// teardown that released it:
//   "<name> unregister"   its items left the window (also when there was no window),
//   ...                   the complete teardown of each instance it released, one level
//                         deeper, in release order,
//   "<name> self", "<name> parent", "<name> shared"
//                         its links, after all its other members: to itself, to its
//                         parent (roots have none), to the tree's shared context.
// `lines()` renders the entries with two spaces of indent per level. Names come from
// `name()`, else the component's class name without namespaces. UI thread only.
class TeardownTrace {
 public:
  enum class Step : std::uint8_t { Unregister, SelfLink, ParentLink, SharedLink };

  struct Entry {
    std::string name;
    int depth = 0;
    Step step = Step::Unregister;
  };

  // Gives `component` a name in the trace (the address is only a key, never read).
  void name(const Component& component, std::string name);

  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  [[nodiscard]] std::vector<std::string> lines() const;
  void clear() { entries_.clear(); }

  // Called by the teardown: `begin` and `end` bracket one component's whole teardown.
  void begin(const Component& component);
  void record(Step step);
  void end();

 private:
  std::unordered_map<const Component*, std::string> names_;
  std::vector<std::string> open_;
  std::vector<Entry> entries_;
};

}  // namespace qm::ui
