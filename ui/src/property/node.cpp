/*
 * Tracks dependencies between reactive values. While an EvaluationScope is open on a thread, every
 * node that calls track() is linked to the evaluating node through a Dependency record. That
 * record sits both in the observer's sources list and in the source's intrusive observer list.
 * mark(Dirty) makes a node Dirty and everything downstream Check. update then refreshes the
 * sources first and recomputes only when one of them really changed. UntrackedScope suspends
 * tracking.
 */
#include "ui/property/node.h"

#include "ui/fatal.h"

namespace qm::ui::detail {
namespace {

// This is the node collecting dependencies on this thread; nested scopes restore the previous one
// when they end.
thread_local Node* t_current = nullptr;
thread_local std::uint64_t t_evaluations = 0;

}  // namespace

Node::~Node() { detach(); }

void Node::make_constant() {
  constant_ = true;
  // A constant node loses all its links, and track() ignores it from then on.
  detach();
}

void Node::detach() {
  drop_sources();
  // Observers keep their cached values; their dependency on this node simply ends.
  while (observers_ != nullptr) {
    unlink(*observers_);
  }
}

void Node::track() const {
  Node* observer = t_current;
  if (observer == nullptr || constant_) {
    return;
  }
  auto* self = const_cast<Node*>(this);
  auto& sources = observer->sources_->list;
  std::size_t& cursor = observer->sources_->cursor;
  // The cursor walks the previous evaluation's source list. The same source at the same position
  // is kept as is, so an unchanged read path costs no relinking.
  if (cursor < sources.size() && sources[cursor]->source == self) {
    ++cursor;
    return;
  }
  // Reading the same source twice in a row adds no second record.
  if (cursor > 0 && sources[cursor - 1]->source == self) {
    return;
  }
  if (cursor < sources.size()) {
    // The evaluation took another path than last time: reuse the record in place.
    Dependency& reused = *sources[cursor];
    if (reused.source != nullptr) {
      reused.source->unlink(reused);
    }
    reused.source = self;
    self->link(reused);
  } else {
    auto dependency = std::make_unique<Dependency>();
    dependency->source = self;
    dependency->observer = observer;
    self->link(*dependency);
    sources.push_back(std::move(dependency));
  }
  // The cursor counts the records used by this evaluation, and ~EvaluationScope drops those past
  // it.
  ++cursor;
}

void Node::link(Dependency& dependency) {
  // The record goes to the head of the doubly linked list, so linking and unlinking take constant
  // time.
  dependency.prev = nullptr;
  dependency.next = observers_;
  if (observers_ != nullptr) {
    observers_->prev = &dependency;
  }
  observers_ = &dependency;
}

void Node::unlink(Dependency& dependency) {
  if (dependency.prev != nullptr) {
    dependency.prev->next = dependency.next;
  } else {
    observers_ = dependency.next;
  }
  if (dependency.next != nullptr) {
    dependency.next->prev = dependency.prev;
  }
  dependency.prev = nullptr;
  dependency.next = nullptr;
  // Clearing source marks the record as unlinked, so drop_sources and the scope's end skip it.
  dependency.source = nullptr;
}

void Node::drop_sources() {
  if (!sources_) {
    return;
  }
  for (auto& dependency : sources_->list) {
    if (dependency->source != nullptr) {
      dependency->source->unlink(*dependency);
    }
  }
  sources_->list.clear();
  sources_->cursor = 0;
}

void Node::notify_changed() {
  for (Dependency* d = observers_; d != nullptr; d = d->next) {
    d->observer->mark(NodeState::Dirty);
  }
}

void Node::mark_dirty() { mark(NodeState::Dirty); }

void Node::mark(NodeState state) {
  // A node already at or beyond `state` is left as it is.
  if (state_ >= state) {
    return;
  }
  const bool was_clean = state_ == NodeState::Clean;
  state_ = state;
  // A node that was already stale has already passed Check downstream.
  if (!was_clean) {
    return;  // Downstream nodes were already told to check.
  }
  on_stale();
  // An explicit stack keeps long chains of bindings off the call stack.
  std::vector<Node*> pending;
  for (Dependency* d = observers_; d != nullptr; d = d->next) {
    pending.push_back(d->observer);
  }
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    // A node that is already Check or Dirty is skipped, which also stops the walk where branches
    // meet again.
    if (node->state_ != NodeState::Clean) {
      continue;
    }
    node->state_ = NodeState::Check;
    node->on_stale();
    for (Dependency* d = node->observers_; d != nullptr; d = d->next) {
      pending.push_back(d->observer);
    }
  }
}

void Node::update() {
  if (evaluating_) {
    fatal("Recursion detected");
  }
  if (state_ == NodeState::Clean) {
    return;
  }
  // A Check node whose sources all stay unchanged becomes Clean without recompute. A source that
  // changes marks this node Dirty through notify_changed, and only then does recompute run.
  if (settle_sources() && recompute()) {
    notify_changed();
  }
  state_ = NodeState::Clean;
}

bool Node::settle_sources() {
  if (state_ == NodeState::Check && sources_) {
    const auto& sources = sources_->list;
    // The loop stops as soon as one source's update has made this node Dirty.
    for (std::size_t i = 0; i < sources.size() && state_ == NodeState::Check; ++i) {
      if (Node* source = sources[i]->source; source != nullptr) {
        source->update();
      }
    }
  }
  // A node that was Dirty from the start skips the source walk.
  return state_ == NodeState::Dirty;
}

EvaluationScope::EvaluationScope(Node& node) : node_(node), previous_(t_current) {
  ++t_evaluations;
  if (!node_.sources_) {
    node_.sources_ = std::make_unique<Node::Sources>();
  }
  node_.evaluating_ = true;
  // The cursor restarts so that this evaluation's reads are matched against the previous
  // evaluation's order.
  node_.sources_->cursor = 0;
  t_current = &node_;
}

EvaluationScope::~EvaluationScope() {
  t_current = previous_;
  node_.evaluating_ = false;
  auto& sources = node_.sources_->list;
  const std::size_t kept = node_.sources_->cursor;
  // Records past the cursor were not read this time; they are unlinked and dropped so this node
  // stops hearing about their changes.
  for (std::size_t i = kept; i < sources.size(); ++i) {
    if (sources[i]->source != nullptr) {
      sources[i]->source->unlink(*sources[i]);
    }
  }
  sources.resize(kept);
}

}  // namespace qm::ui::detail

namespace qm::ui {

// With no current node, track() does nothing for the reads inside this scope.
UntrackedScope::UntrackedScope() : previous_(detail::t_current) { detail::t_current = nullptr; }

UntrackedScope::~UntrackedScope() { detail::t_current = previous_; }

std::uint64_t evaluation_count() { return detail::t_evaluations; }

}  // namespace qm::ui
