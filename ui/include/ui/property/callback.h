#pragma once

#include <functional>
#include <utility>

#include "ui/fatal.h"

namespace qm::ui {

template <class Signature>
class Callback;

// A slot for at most one handler. Raising it without a handler does nothing and answers
// the result type's default.
template <class R, class... Args>
class Callback<R(Args...)> {
 public:
  Callback() = default;
  Callback(const Callback&) = delete;
  Callback& operator=(const Callback&) = delete;

  template <class F>
  void set_handler(F&& handler) {
    if (running_ > 0) {
      // Replacing the handler would destroy the closure that is executing.
      fatal("Callback Handler set while called");
    }
    handler_ = std::forward<F>(handler);
  }

  [[nodiscard]] bool has_handler() const { return static_cast<bool>(handler_); }

  R call(Args... args) {
    if (!handler_) {
      return R();
    }
    ++running_;
    struct Done {
      int& running;
      ~Done() { --running; }
    } done{running_};
    return handler_(std::forward<Args>(args)...);
  }

 private:
  std::function<R(Args...)> handler_;
  int running_ = 0;
};

}  // namespace qm::ui
