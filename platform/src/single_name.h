#pragma once

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/errc.h"

namespace qm::platform::detail {

// A name inside a folder as the system calls take it. A separator or NUL would reach outside the
// one name (or cut it short); "." and ".." are not names of files in it.
inline Result<std::string> single_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return error_code(EINVAL, boost::system::system_category());
  }
  return std::string(name);
}

}  // namespace qm::platform::detail
