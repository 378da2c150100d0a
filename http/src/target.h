#pragma once

#include <boost/system/result.hpp>
#include <string>
#include <string_view>

namespace qm::http::detail {

// Where a request goes, taken apart once.
struct Target {
  bool tls = false;
  std::string host;  // for resolving and certificate checks: no brackets
  std::string port;
  std::string
      host_header;     // the host as the URL parser writes it, with a port that is not the default
  std::string origin;  // connections are reused only within one origin
  std::string path;    // path and query
};

// The target of an absolute "https://host[:port]/path?query" URL ("http" for this machine only).
// `https_only` refuses plain http even to this machine.
[[nodiscard]] boost::system::result<Target> parse_target(std::string_view url,
                                                         bool https_only = false);

}  // namespace qm::http::detail
