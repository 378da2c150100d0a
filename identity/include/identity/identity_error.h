#pragma once

#include <boost/assert/source_location.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>
#include <string>
#include <type_traits>

namespace qm::identity {

using boost::system::error_code;

// Failures of this library that are not operating-system errors.
enum class errc {
  nul_in_path = 1,  // a path with a NUL character would be cut short by the system calls
};

const boost::system::error_category& identity_category() noexcept;

inline error_code make_error_code(errc e) noexcept {
  return {static_cast<int>(e), identity_category()};
}

enum class IdentityErrorKind {
  io,                // the identity storage failed; cause() tells how
  invalid_identity,  // unreadable sealed content, or traces of an earlier account
  protection,        // sealing or unsealing with the user's key failed
};

// Why the identity could not be loaded, created or sealed. message() is the text the user sees;
// it never contains key material.
class IdentityError {
 public:
  // Only for result types that need a default; never returned.
  IdentityError() noexcept = default;
  explicit IdentityError(IdentityErrorKind kind, error_code cause = {}) noexcept
      : kind_(kind), cause_(cause) {}

  [[nodiscard]] static IdentityError io(error_code cause) noexcept {
    return IdentityError(IdentityErrorKind::io, cause);
  }

  [[nodiscard]] IdentityErrorKind kind() const noexcept { return kind_; }
  // The operating-system or platform error behind an io error; empty for the other kinds.
  [[nodiscard]] error_code cause() const noexcept { return cause_; }
  [[nodiscard]] std::string message() const;

 private:
  IdentityErrorKind kind_ = IdentityErrorKind::io;
  error_code cause_;
};

template <class T>
using IdentityResult = boost::system::result<T, IdentityError>;

// Called by IdentityResult::value() on an error: reading a value that is not there is a bug.
[[noreturn]] void throw_exception_from_error(const IdentityError& error,
                                             const boost::source_location& location);

}  // namespace qm::identity

template <>
struct boost::system::is_error_code_enum<qm::identity::errc> : std::true_type {};
