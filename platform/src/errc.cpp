/*
 * Gives this library's errc values a Boost error category with readable messages, turns errno into
 * a system error, and formats any error for display, adding the numeric code only for
 * operating-system errors.
 */
#include "platform/errc.h"

#include <cerrno>
#include <string>

namespace qm::platform {
namespace {

class PlatformCategory final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "qm.platform"; }

  std::string message(int value) const override {
    switch (static_cast<errc>(value)) {
      case errc::lock_held:
        return "The lock is held by another process";
      case errc::file_too_large:
        return "The file is larger than allowed";
      case errc::not_a_regular_file:
        return "The path does not name a regular file";
      case errc::unseal_failed:
        return "Sealed data is damaged or was sealed by another user";
      case errc::unknown_format:
        return "Sealed data has an unknown format version";
      case errc::invalid_key_file:
        return "The master key file is not a valid key";
      case errc::no_home_folder:
        return "No home folder is known for the current user";
    }
    // Values outside the enumeration match no case and end here.
    return "Unknown platform error";
  }
};

}  // namespace

const boost::system::error_category& platform_category() noexcept {
  // A single static instance, because error codes compare categories by identity, so every code
  // must point at this one.
  static const PlatformCategory category;
  return category;
}

// Must run right after the failing call, since any call in between may change errno.
error_code last_system_error() noexcept { return {errno, boost::system::system_category()}; }

std::string error_text(const error_code& error) {
  if (error.category() == boost::system::system_category() ||
      error.category() == boost::system::generic_category()) {
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
  }
  return error.message();
}

}  // namespace qm::platform
