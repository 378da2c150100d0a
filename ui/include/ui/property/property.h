#pragma once

#include <cmath>
#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "ui/fatal.h"
#include "ui/property/node.h"

namespace qm::ui {

// Numbers closer than this count as equal: writing such a value changes nothing.
inline constexpr double kValueTolerance = 1e-6;

template <class T>
[[nodiscard]] bool values_equal(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(a) || std::isnan(b)) {
      return std::isnan(a) && std::isnan(b);
    }
    return std::abs(static_cast<double>(a) - static_cast<double>(b)) < kValueTolerance;
  } else {
    return a == b;
  }
}

// What a bound property evaluates. `current` is the value the property holds now (the
// animated binding starts its transition from it).
template <class T>
class Binding {
 public:
  virtual ~Binding() = default;
  virtual T evaluate(const T& current) = 0;
};

template <class T, class F>
class FunctionBinding final : public Binding<T> {
 public:
  explicit FunctionBinding(F f) : f_(std::move(f)) {}
  T evaluate(const T&) override { return f_(); }

 private:
  F f_;
};

namespace detail {

// The value cell of a property: a plain value or a binding with its cached result.
template <class T>
class Cell final : public Node {
 public:
  Cell() = default;
  explicit Cell(T value) : value_(std::move(value)) {}

  const T& get() {
    update();
    track();
    return value_;
  }
  const T& get_untracked() {
    update();
    return value_;
  }

  void set(T value) {
    if (binding_) {
      binding_.reset();
      drop_sources();
      set_clean();
    }
    if (!values_equal(value, value_)) {
      require_variable();
      value_ = std::move(value);
      notify_changed();
    }
  }

  void set_constant(T value) {
    set(std::move(value));
    make_constant();
  }

  void set_binding(std::unique_ptr<Binding<T>> binding) {
    require_variable();
    binding_ = std::move(binding);
    drop_sources();
    mark_dirty();
    // Nothing is evaluated yet, so readers cannot know whether the value stays the same.
    notify_changed();
  }

  [[nodiscard]] bool has_binding() const { return binding_ != nullptr; }

  std::unique_ptr<Binding<T>> take_binding() {
    drop_sources();
    set_clean();
    return std::move(binding_);
  }

  void invalidate() {
    mark_dirty();
    notify_changed();
  }

  // Readers of a constant recorded no dependency: a change would never reach them.
  void require_variable() const {
    if (is_constant()) {
      fatal("a constant property cannot change");
    }
  }

 private:
  bool recompute() override {
    if (!binding_) {
      return false;
    }
    T next = [&] {
      EvaluationScope scope(*this);
      return binding_->evaluate(value_);
    }();
    if (values_equal(next, value_)) {
      return false;
    }
    value_ = std::move(next);
    return true;
  }

  T value_{};
  std::unique_ptr<Binding<T>> binding_;
};

}  // namespace detail

// A value of a component or item: a plain value, or a binding evaluated lazily on read and
// again only after one of the values it read has changed. Readers inside a binding are
// recorded as its dependencies. UI thread only.
template <class T>
class Property {
 public:
  using value_type = T;

  Property() = default;
  explicit Property(T initial) : own_(std::move(initial)) {}
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  // The current value, now; inside a binding the read becomes a dependency.
  [[nodiscard]] const T& get() const { return cell().get(); }
  [[nodiscard]] const T& get_untracked() const { return cell().get_untracked(); }

  // Replaces any binding. An equal value changes nothing and dirties no reader.
  void set(T value) { cell().set(std::move(value)); }
  // Replaces any binding with `value` for good: reading the property records no dependency
  // from now on. Another value, a binding or a two-way link later is fatal; the same value
  // again changes nothing.
  void set_constant(T value) { cell().set_constant(std::move(value)); }

  // `f` is evaluated at the first read, not here.
  template <std::invocable F>
  void set_binding(F&& f) {
    using Fn = std::decay_t<F>;
    cell().set_binding(std::make_unique<FunctionBinding<T, Fn>>(std::forward<F>(f)));
  }
  void set_binding(std::unique_ptr<Binding<T>> binding) { cell().set_binding(std::move(binding)); }

  [[nodiscard]] bool has_binding() const { return cell().has_binding(); }
  // True while some binding, tracker or animation depends on this value.
  [[nodiscard]] bool is_observed() const { return cell().has_observers(); }

  // Shares one value cell between `window_side` and `other`: reads and writes of either
  // reach the same value, and a binding set on either is set on the shared cell. The cell
  // starts with `window_side`'s value (and binding).
  friend void link_two_way(Property& window_side, Property& other) {
    if (window_side.shared_ && window_side.shared_ == other.shared_) {
      return;
    }
    window_side.cell().require_variable();
    other.cell().require_variable();
    std::shared_ptr<detail::Cell<T>> shared = window_side.shared_;
    if (!shared) {
      shared = std::make_shared<detail::Cell<T>>(T(window_side.own_.get_untracked()));
      if (auto binding = window_side.own_.take_binding()) {
        shared->set_binding(std::move(binding));
      }
      window_side.shared_ = shared;
      window_side.own_.invalidate();
    }
    if (other.shared_) {
      other.shared_->invalidate();
    }
    other.shared_ = std::move(shared);
    other.own_.invalidate();
  }

 private:
  detail::Cell<T>& cell() const { return shared_ ? *shared_ : own_; }

  mutable detail::Cell<T> own_;
  std::shared_ptr<detail::Cell<T>> shared_;
};

}  // namespace qm::ui
