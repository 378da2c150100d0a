#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "runtime/clock.h"
#include "runtime/closure.h"
#include "runtime/errc.h"
#include "runtime/join_handle.h"
#include "runtime/oneshot.h"

namespace qm::runtime {

namespace detail {

template <class R>
using BlockingOutcome =
    std::variant<std::conditional_t<std::is_void_v<R>, std::monostate, R>, std::exception_ptr>;

template <class R>
boost::asio::awaitable<R> await_blocking(OneshotReceiver<BlockingOutcome<R>> done) {
  auto outcome = co_await done.receive();
  if (!outcome) {
    // The pool dropped the job unrun: the runtime is shutting down.
    throw boost::system::system_error(errc::task_aborted);
  }
  if (auto* error = std::get_if<std::exception_ptr>(&*outcome)) std::rethrow_exception(*error);
  if constexpr (!std::is_void_v<R>) co_return std::get<0>(std::move(*outcome));
}

}  // namespace detail

// What a shutdown left behind: threads that did not stop in time (they run a task that never
// yields) are detached, and what they use stays alive until they end.
struct ShutdownReport {
  std::size_t threads_left_running = 0;

  [[nodiscard]] bool clean() const noexcept { return threads_left_running == 0; }
};

// A cheap copyable way to start work on the runtime, for callbacks and tasks. It does not keep
// the runtime alive: once the runtime is shut down, spawned tasks end at once as aborted.
class RuntimeHandle {
 public:
  // Starts the task on its own strand: its steps never run in parallel with each other.
  template <class T>
  JoinHandle<T> spawn(boost::asio::awaitable<T> task) const {
    auto state = std::make_shared<detail::TaskState<T>>();
    start(detail::run_task(std::move(task), state), state);
    return JoinHandle<T>(std::move(state));
  }

  // Runs job() on the blocking pool (file work) and resumes the calling task on its own
  // executor with job's result, or with job's exception rethrown.
  template <class F>
  [[nodiscard]] boost::asio::awaitable<std::invoke_result_t<F&>> spawn_blocking(F job) const {
    using R = std::invoke_result_t<F&>;
    auto done = make_oneshot<detail::BlockingOutcome<R>>();
    post_blocking([job = std::move(job), sender = std::move(done.sender)]() mutable {
      using Outcome = detail::BlockingOutcome<R>;
      auto outcome = [&]() -> Outcome {
        try {
          if constexpr (std::is_void_v<R>) {
            job();
            return Outcome(std::in_place_index<0>);
          } else {
            return Outcome(std::in_place_index<0>, job());
          }
        } catch (...) {
          return Outcome(std::in_place_index<1>, std::current_exception());
        }
      }();
      // An aborted caller no longer wants the result.
      static_cast<void>(sender.send(std::move(outcome)));
    });
    return detail::await_blocking<R>(std::move(done.receiver));
  }

 private:
  friend class Runtime;

  RuntimeHandle(std::weak_ptr<detail::ThreadGroup> workers,
                std::weak_ptr<detail::ThreadGroup> blocking)
      : workers_(std::move(workers)), blocking_(std::move(blocking)) {}

  void start(boost::asio::awaitable<void> body,
             const std::shared_ptr<detail::TaskControl>& control) const;
  void post_blocking(Closure job) const;

  std::weak_ptr<detail::ThreadGroup> workers_;
  std::weak_ptr<detail::ThreadGroup> blocking_;
};

// The async runtime: exactly two worker threads run the tasks (I/O and timers); a separate pool
// runs blocking file work. Owned by the UI thread; shut down from there.
class Runtime {
 public:
  static constexpr std::size_t kWorkerThreads = 2;
  static constexpr std::size_t kDefaultBlockingThreads = 4;
  static constexpr std::chrono::milliseconds kShutdownTimeout{2000};

  // Fails with the system error when a thread cannot be started.
  [[nodiscard]] static Result<Runtime> create(
      std::size_t blocking_threads = kDefaultBlockingThreads);
  // One worker thread named `thread_name` (at most 15 bytes), which runs `on_start` before any
  // task, and no blocking pool: for work that must never wait behind anyone else's, such as a
  // room's audio clock. Its tasks run one at a time.
  [[nodiscard]] static Result<Runtime> create_dedicated(std::string thread_name,
                                                        std::function<void()> on_start);

  Runtime(Runtime&&) noexcept = default;
  Runtime& operator=(Runtime&&) = delete;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Shuts down with kShutdownTimeout unless shut down already.
  ~Runtime();

  [[nodiscard]] RuntimeHandle handle() const { return RuntimeHandle(workers_, blocking_); }

  template <class T>
  JoinHandle<T> spawn(boost::asio::awaitable<T> task) const {
    return handle().spawn(std::move(task));
  }
  template <class F>
  [[nodiscard]] auto spawn_blocking(F job) const {
    return handle().spawn_blocking(std::move(job));
  }

  // Stops every thread; tasks that have not ended are dropped (their coroutine frames are
  // destroyed, so their destructors run) once no thread can touch them any more. Waits at most
  // `timeout` for the threads; any that are still busy then are detached and reported.
  ShutdownReport shutdown(std::chrono::milliseconds timeout = kShutdownTimeout);
  // The same, with the timeout measured by `clock`.
  ShutdownReport shutdown(Clock::duration timeout, const Clock& clock);

 private:
  Runtime(std::shared_ptr<detail::ThreadGroup> workers,
          std::shared_ptr<detail::ThreadGroup> blocking);

  std::shared_ptr<detail::ThreadGroup> workers_;
  std::shared_ptr<detail::ThreadGroup> blocking_;
};

}  // namespace qm::runtime
