#pragma once

#include <filesystem>

#include "identity/identity_error.h"

namespace qm::identity {

// The system calls take NUL-terminated paths: a path with a NUL inside would silently name
// another file, so it is refused before it reaches them.
[[nodiscard]] inline error_code check_identity_path(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::filesystem::path::string_type::npos) {
    return errc::nul_in_path;
  }
  return {};
}

}  // namespace qm::identity
