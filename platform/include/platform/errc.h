#pragma once

#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>
#include <string>
#include <type_traits>

namespace qm::platform {

using boost::system::error_code;
template <class T>
using Result = boost::system::result<T, error_code>;

// Failures of the platform layers that are not plain operating-system errors
// (those arrive as system_category codes with the errno value).
enum class errc {
  lock_held = 1,       // another process holds the lock
  file_too_large,      // a read hit its cap
  not_a_regular_file,  // a symbolic link, folder or device where a file was expected
  unseal_failed,       // sealed data was altered, truncated, or sealed by another user's key
  unknown_format,      // sealed data of a format version this build does not know
  invalid_key_file,    // the master key file exists but is not a valid key
  no_home_folder,      // neither the variable nor HOME names a folder
};

const boost::system::error_category& platform_category() noexcept;

inline error_code make_error_code(errc e) noexcept {
  return {static_cast<int>(e), platform_category()};
}

// The error of the last failed system call, for the function that made it.
error_code last_system_error() noexcept;

// An error as the user reads it: an operating-system error is its message followed by
// " (os error N)", so a report can be matched to the exact system failure; others their message.
[[nodiscard]] std::string error_text(const error_code& error);

}  // namespace qm::platform

template <>
struct boost::system::is_error_code_enum<qm::platform::errc> : std::true_type {};
