#pragma once

#include <functional>
#include <utility>

#include "ui/property/node.h"

namespace qm::ui {

// Records what a function reads and is told, once, as soon as any of it may have changed:
// how a painter learns that an item must be drawn again without re-running anything at the
// change. `on_stale` runs inside the setter that caused it, so it must only take note (ask
// for a frame); `needs_refresh` then tells whether a value really changed.
class PropertyWatcher final : private detail::Node {
 public:
  explicit PropertyWatcher(std::function<void()> on_stale) : on_stale_(std::move(on_stale)) {}

  // Runs `f` with its reads recorded, replacing what was recorded before.
  template <class F>
  decltype(auto) watch(F&& f) {
    struct Clean {
      PropertyWatcher& watcher;
      ~Clean() { watcher.set_clean(); }
    } clean{*this};
    recorded_ = true;
    detail::EvaluationScope scope(*this);
    return std::forward<F>(f)();
  }

  // As `watch`, for an `f` whose reads follow from the values it reads: while none of them
  // changed since the last recording, `f` runs unrecorded, as it would read the same again.
  template <class F>
  decltype(auto) watch_if_stale(F&& f) {
    if (recorded_ && state() == detail::NodeState::Clean) {
      UntrackedScope untracked;
      return std::forward<F>(f)();
    }
    return watch(std::forward<F>(f));
  }

  // True when something read by the last `watch` may have a different value now: a plain
  // value was written with a different value, or a binding evaluated to a different value
  // (a binding whose inputs changed but whose value did not does not count).
  [[nodiscard]] bool needs_refresh() {
    if (state() == detail::NodeState::Clean) {
      return false;
    }
    if (settle_sources()) {
      return true;
    }
    set_clean();
    return false;
  }

 private:
  void on_stale() override { on_stale_(); }

  std::function<void()> on_stale_;
  bool recorded_ = false;
};

}  // namespace qm::ui
