/*
 * Provides the error category for errc and the user-facing text of IdentityError. The category is
 * a function-local static, so every error_code of this library refers to one category object.
 * Equal codes depend on that.
 */
#include "identity/identity_error.h"

#include <boost/throw_exception.hpp>
#include <stdexcept>

#include "platform/errc.h"

namespace qm::identity {
namespace {

class IdentityCategory final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "identity"; }

  std::string message(int value) const override {
    switch (static_cast<errc>(value)) {
      case errc::nul_in_path:
        return "NUL in identity path";
    }
    return "unknown identity error";
  }

  // A NUL in a path maps to the generic invalid_argument, so it compares equal to that condition.
  // Other values map to themselves in this category.
  boost::system::error_condition default_error_condition(int value) const noexcept override {
    switch (static_cast<errc>(value)) {
      case errc::nul_in_path:
        return boost::system::errc::invalid_argument;
    }
    return {value, *this};
  }
};

}  // namespace

const boost::system::error_category& identity_category() noexcept {
  static const IdentityCategory category;
  return category;
}

std::string IdentityError::message() const {
  switch (kind_) {
    case IdentityErrorKind::io:
      // Only io errors carry a cause; its platform text follows the prefix.
      return "Identity storage: " + platform::error_text(cause_);
    case IdentityErrorKind::invalid_identity:
      return "The existing identity cannot be decrypted or has an invalid size; it was NOT "
             "replaced";
    case IdentityErrorKind::protection:
      return "Windows user-profile encryption failed";
  }
  return "Unknown identity error";
}

// A missing value turns into a runtime_error carrying the user-facing message.
void throw_exception_from_error(const IdentityError& error,
                                const boost::source_location& location) {
  boost::throw_exception(std::runtime_error(error.message()), location);
}

}  // namespace qm::identity
