#pragma once

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace qm::runtime {

// A move-only `void()` callable: a one-shot closure may own move-only captures (a oneshot sender,
// a unique_ptr), which std::function cannot hold.
class Closure {
 public:
  Closure() = default;
  template <class F>
  requires(!std::same_as<std::decay_t<F>, Closure> && std::invocable<std::decay_t<F>&>)
      Closure(F&& f)  // NOLINT(google-explicit-constructor): closures convert like std::function
      : impl_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(f))) {}

  void operator()() { impl_->call(); }
  explicit operator bool() const noexcept { return impl_ != nullptr; }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual void call() = 0;
  };
  template <class F>
  struct Model final : Concept {
    template <class G>
    explicit Model(G&& g) : f(std::forward<G>(g)) {}
    void call() override { f(); }
    F f;
  };

  std::unique_ptr<Concept> impl_;
};

}  // namespace qm::runtime
