#include "runtime/runtime.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/system/system_error.hpp>
#include <cassert>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qm::runtime {
namespace {

const SteadyClock kRealTime;

}  // namespace

namespace detail {

// An io_context run by a fixed set of threads. The threads share ownership of the group, so a
// thread that is detached at shutdown keeps what it runs on alive until it ends.
class ThreadGroup {
 public:
  // `setup` runs first on every thread.
  static std::shared_ptr<ThreadGroup> start(std::size_t threads,
                                            std::function<void()> setup = nullptr) {
    auto group = std::make_shared<ThreadGroup>();
    try {
      for (std::size_t i = 0; i < threads; ++i) {
        group->threads_.emplace_back([group, setup] {
          if (setup) setup();
          group->run();
        });
      }
    } catch (...) {
      group->stop_and_join();
      throw;
    }
    return group;
  }

  ~ThreadGroup() {
    for (auto& thread : threads_) {
      // Only a thread of this group can release the last reference before being joined; it
      // cannot join itself.
      if (thread.joinable()) thread.detach();
    }
  }

  [[nodiscard]] boost::asio::io_context& context() noexcept { return context_; }

  [[nodiscard]] bool stopped() const noexcept { return stopped_.load(); }

  // Blocking waits on the runtime from its own threads would wait for themselves.
  [[nodiscard]] bool runs_on_current_thread() {
    return context_.get_executor().running_in_this_thread();
  }

  void stop() {
    stopped_ = true;
    work_.reset();
    context_.stop();
  }

  // For a group whose threads are known to be idle.
  void stop_and_join() {
    stop();
    static_cast<void>(join_until(kRealTime, Clock::time_point::max()));
  }

  // Joins the threads that end before the deadline and detaches the others; returns how many
  // were detached.
  [[nodiscard]] std::size_t join_until(const Clock& clock, Clock::time_point deadline) {
    auto waker = std::make_shared<Waker>();
    {
      std::lock_guard lock(mutex_);
      exit_waiters_.add(waker);
    }
    static_cast<void>(clock.block_until(deadline, waker, [this] {
      std::lock_guard lock(mutex_);
      return exited_ids_.size() == threads_.size();
    }));
    {
      std::lock_guard lock(mutex_);
      exit_waiters_.remove(waker.get());
    }
    std::size_t left = 0;
    for (auto& thread : threads_) {
      if (!thread.joinable()) continue;
      std::unique_lock lock(mutex_);
      const bool exited =
          std::find(exited_ids_.begin(), exited_ids_.end(), thread.get_id()) != exited_ids_.end();
      lock.unlock();
      if (exited) {
        thread.join();
      } else {
        thread.detach();
        ++left;
      }
    }
    return left;
  }

 private:
  void run() {
    context_.run();
    std::lock_guard lock(mutex_);
    exited_ids_.push_back(std::this_thread::get_id());
    exit_waiters_.wake_all();
  }

  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{
      context_.get_executor()};
  std::atomic<bool> stopped_{false};
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  Waiters exit_waiters_;
  std::vector<std::thread::id> exited_ids_;
};

void TaskControl::abort() {
  std::shared_ptr<ThreadGroup> group;
  boost::asio::any_io_executor strand;
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    group = group_.lock();
    strand = strand_;
  }
  // The group is held while posting: its io_context must outlive the post.
  if (!group || group->stopped()) return;
  boost::asio::post(strand, [self = shared_from_this()] {
    // Runs on the task's strand, so it cannot race the task's own completion.
    if (!self->finished()) self->cancel_.emit(boost::asio::cancellation_type::terminal);
  });
}

bool TaskControl::wait_for(std::chrono::nanoseconds timeout) {
  return wait_until(kRealTime, kRealTime.now() + timeout);
}

bool TaskControl::wait_until(const Clock& clock, Clock::time_point deadline) {
  assert(!called_on_runtime_thread());
  auto waker = std::make_shared<Waker>();
  subscribe(waker);
  const bool ended = clock.block_until(deadline, waker, [this] { return finished(); });
  unsubscribe(waker);
  return ended;
}

bool TaskControl::called_on_runtime_thread() {
  std::lock_guard lock(mutex_);
  auto group = group_.lock();
  return group && group->runs_on_current_thread();
}

bool TaskControl::finished() {
  std::lock_guard lock(mutex_);
  return finished_;
}

void TaskControl::attach(std::weak_ptr<ThreadGroup> group, boost::asio::any_io_executor strand) {
  std::lock_guard lock(mutex_);
  group_ = std::move(group);
  strand_ = std::move(strand);
}

void TaskControl::finish(std::exception_ptr error) {
  if (!error) {
    finish(error_code{});
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const boost::system::system_error& failure) {
    const bool aborted = failure.code() == boost::asio::error::operation_aborted ||
                         failure.code() == errc::task_aborted;
    finish(make_error_code(aborted ? errc::task_aborted : errc::task_failed));
  } catch (...) {
    finish(make_error_code(errc::task_failed));
  }
}

void TaskControl::finish(error_code error) {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  if (error) store_error(error);
  finished_ = true;
  // The state may outlive the runtime, and neither a strand nor the cancellation handler that
  // co_spawn installed (it holds one) may outlive the io_context.
  strand_ = {};
  cancel_.slot().clear();
  joiners_.wake_all();
}

void TaskControl::subscribe(const std::shared_ptr<Waker>& waker) {
  std::lock_guard lock(mutex_);
  joiners_.add(waker);
}

void TaskControl::unsubscribe(const std::shared_ptr<Waker>& waker) {
  std::lock_guard lock(mutex_);
  joiners_.remove(waker.get());
}

namespace {

// Finishes the task's state. Asio destroys it uninvoked when the runtime drops the task at
// shutdown; the task then counts as aborted.
class TaskCompletion {
 public:
  explicit TaskCompletion(std::shared_ptr<TaskControl> control) : control_(std::move(control)) {}
  TaskCompletion(TaskCompletion&&) noexcept = default;
  TaskCompletion& operator=(TaskCompletion&&) = delete;
  ~TaskCompletion() {
    if (control_) control_->finish(make_error_code(errc::task_aborted));
  }

  void operator()(std::exception_ptr error) {
    auto control = std::move(control_);
    control->finish(error);
  }

 private:
  std::shared_ptr<TaskControl> control_;
};

}  // namespace
}  // namespace detail

void RuntimeHandle::start(boost::asio::awaitable<void> body,
                          const std::shared_ptr<detail::TaskControl>& control) const {
  auto group = workers_.lock();
  if (!group || group->stopped()) {
    control->finish(make_error_code(errc::task_aborted));
    return;
  }
  auto strand = boost::asio::make_strand(group->context());
  control->attach(group, strand);
  boost::asio::co_spawn(strand, std::move(body),
                        boost::asio::bind_cancellation_slot(control->cancellation().slot(),
                                                            detail::TaskCompletion(control)));
}

void RuntimeHandle::post_blocking(Closure job) const {
  // A job that is not run is dropped, and with it the sender its caller waits on.
  if (auto pool = blocking_.lock(); pool && !pool->stopped()) {
    boost::asio::post(pool->context(), std::move(job));
  }
}

Result<Runtime> Runtime::create(std::size_t blocking_threads) {
  std::shared_ptr<detail::ThreadGroup> workers;
  try {
    workers = detail::ThreadGroup::start(kWorkerThreads);
    return Runtime(workers, detail::ThreadGroup::start(blocking_threads));
  } catch (const std::system_error& failure) {
    if (workers) workers->stop_and_join();
    return error_code(failure.code().value(), boost::system::generic_category());
  }
}

Result<Runtime> Runtime::create_dedicated(std::string thread_name, std::function<void()> on_start) {
  auto setup = [name = std::move(thread_name), on_start = std::move(on_start)] {
    pthread_setname_np(pthread_self(), name.c_str());
    if (on_start) on_start();
  };
  std::shared_ptr<detail::ThreadGroup> worker;
  try {
    worker = detail::ThreadGroup::start(1, std::move(setup));
    return Runtime(worker, detail::ThreadGroup::start(0));
  } catch (const std::system_error& failure) {
    if (worker) worker->stop_and_join();
    return error_code(failure.code().value(), boost::system::generic_category());
  }
}

Runtime::Runtime(std::shared_ptr<detail::ThreadGroup> workers,
                 std::shared_ptr<detail::ThreadGroup> blocking)
    : workers_(std::move(workers)), blocking_(std::move(blocking)) {}

Runtime::~Runtime() {
  if (workers_) static_cast<void>(shutdown());
}

ShutdownReport Runtime::shutdown(std::chrono::milliseconds timeout) {
  return shutdown(timeout, kRealTime);
}

ShutdownReport Runtime::shutdown(Clock::duration timeout, const Clock& clock) {
  if (!workers_) return {};
  assert(!workers_->runs_on_current_thread() && !blocking_->runs_on_current_thread());
  const auto deadline = clock.now() + timeout;
  workers_->stop();
  blocking_->stop();
  ShutdownReport report;
  report.threads_left_running =
      workers_->join_until(clock, deadline) + blocking_->join_until(clock, deadline);
  // With every thread gone, this drops the unfinished tasks; otherwise the last detached
  // thread does, when it ends.
  workers_.reset();
  blocking_.reset();
  return report;
}

}  // namespace qm::runtime
