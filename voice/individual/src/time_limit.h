#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <utility>

#include "runtime/runtime.h"
#include "runtime/select.h"
#include "voice/voice_error.h"

namespace qm::voice::detail {

// Runs `work` as a task of its own and waits for it until `deadline`; then the task is aborted
// and the result is Timeout. Aborting the waiting task aborts the work as well. `work` must own
// everything it uses: it may outlive the wait by one step.
template <class T>
boost::asio::awaitable<VoiceResult<T>> within(const runtime::RuntimeHandle& runtime,
                                              const runtime::Clock& clock,
                                              runtime::Clock::time_point deadline,
                                              boost::asio::awaitable<VoiceResult<T>> work) {
  auto task = runtime.spawn(std::move(work));
  struct AbortOnExit {
    runtime::JoinHandle<VoiceResult<T>>& task;
    ~AbortOnExit() { task.abort(); }
  } abort_on_exit{task};
  // The work first: a result that is there at the deadline still counts.
  runtime::Rotation work_first(0);
  auto fired =
      co_await runtime::select(work_first, task.join_event(), clock.deadline_event(deadline));
  if (fired.index() == 1) co_return VoiceError::timeout();
  auto outcome = std::get<0>(std::move(fired));
  if (!outcome) throw boost::system::system_error(outcome.error());
  co_return std::move(*outcome);
}

}  // namespace qm::voice::detail
