#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The dependency graph behind properties, change markers, change trackers and animations.
// Single-threaded: every node belongs to the UI thread.
//
// A write marks the direct readers Dirty and everything further downstream Check. A read
// of a Check node first brings its sources up to date and re-evaluates only when one of
// them really changed, so a binding whose inputs kept their values is never evaluated again.
namespace qm::ui::detail {

class Node;

// One recorded read: `observer` read `source` during its last evaluation. Owned by the
// observer; linked into the source's intrusive list of observers.
struct Dependency {
  Node* source = nullptr;
  Node* observer = nullptr;
  Dependency* prev = nullptr;
  Dependency* next = nullptr;
};

enum class NodeState : std::uint8_t { Clean, Check, Dirty };

class Node {
 public:
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  virtual ~Node();

  // Records this node as a source of the evaluation under way, if any; a constant is never
  // recorded.
  void track() const;
  // A value held here changed: direct observers become Dirty, the rest of the graph Check.
  void notify_changed();
  [[nodiscard]] bool has_observers() const { return observers_ != nullptr; }
  [[nodiscard]] NodeState state() const { return state_; }
  [[nodiscard]] bool is_constant() const { return constant_; }

 protected:
  // Brings the node up to date before its value is read.
  void update();
  // For a Check node: brings its sources up to date; answers whether one of them really
  // changed (the node is then Dirty).
  bool settle_sources();
  // Re-evaluates; answers whether the value changed. Only nodes that evaluate override it.
  virtual bool recompute() { return false; }
  // Called when the node leaves Clean; trackers use it to schedule themselves.
  virtual void on_stale() {}
  void mark_dirty();
  void set_clean() { state_ = NodeState::Clean; }
  void drop_sources();
  // From now on the node's value never changes: it reads nothing, nothing records it as a
  // source, and the observers it had let go of it (they keep their cached values).
  void make_constant();

 private:
  friend class EvaluationScope;
  friend class UntrackedScope;

  void mark(NodeState state);
  // Lets go of the node's sources and its observers.
  void detach();
  void unlink(Dependency& dependency);
  void link(Dependency& dependency);

  // What an evaluating node read, in reading order; allocated at its first evaluation, so
  // plain values do not carry it.
  struct Sources {
    std::vector<std::unique_ptr<Dependency>> list;
    std::size_t cursor = 0;
  };

  Dependency* observers_ = nullptr;
  std::unique_ptr<Sources> sources_;
  NodeState state_ = NodeState::Clean;
  bool evaluating_ = false;
  bool constant_ = false;
};

// Makes `node` the evaluation under way: reads inside are recorded as its sources, and
// sources it no longer read are dropped at the end. Reading `node` itself meanwhile is
// the "Recursion detected" failure.
class EvaluationScope {
 public:
  explicit EvaluationScope(Node& node);
  ~EvaluationScope();
  EvaluationScope(const EvaluationScope&) = delete;
  EvaluationScope& operator=(const EvaluationScope&) = delete;

 private:
  Node& node_;
  Node* previous_;
};

}  // namespace qm::ui::detail

namespace qm::ui {

// Suspends dependency recording: reads inside do not become sources of whatever binding
// happens to be evaluating (a row's one-time set-up, a callback run from a binding).
class UntrackedScope {
 public:
  UntrackedScope();
  ~UntrackedScope();
  UntrackedScope(const UntrackedScope&) = delete;
  UntrackedScope& operator=(const UntrackedScope&) = delete;

 private:
  detail::Node* previous_;
};

// Evaluations of bindings, trackers and watchers this thread has run so far: lets a test or a
// benchmark see that a change re-evaluates only what depends on it.
[[nodiscard]] std::uint64_t evaluation_count();

// A value-less source: readers depend on it, and `mark` makes them re-evaluate. Used for
// instance sets of conditionals and repeaters and for a model's row count.
class ChangeMarker final : private detail::Node {
 public:
  void track() const { Node::track(); }
  void mark() { notify_changed(); }
};

}  // namespace qm::ui
