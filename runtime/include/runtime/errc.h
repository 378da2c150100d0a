#pragma once

#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>
#include <type_traits>

namespace qm::runtime {

using boost::system::error_code;
template <class T>
using Result = boost::system::result<T, error_code>;

// Expected outcomes of the queues and of tasks.
enum class errc {
  queue_full = 1,  // the queue holds its capacity; the value was not sent
  closed,          // the other end is gone or closed the channel
  queue_empty,     // nothing is waiting in the queue yet
  task_aborted,    // the task was aborted or dropped by the runtime's shutdown
  task_failed,     // the task ended with an exception
  already_joined,  // the task's outcome was taken by an earlier join
};

const boost::system::error_category& runtime_category() noexcept;

inline error_code make_error_code(errc e) noexcept {
  return {static_cast<int>(e), runtime_category()};
}

}  // namespace qm::runtime

template <>
struct boost::system::is_error_code_enum<qm::runtime::errc> : std::true_type {};
