#pragma once

#include <string>
#include <string_view>

#include "client/src/updater/updates_folder.h"

namespace qm::client::updater {

// Where updates come from: an https server on port 443, named without a path.
struct UpdateBaseUrl {
  // As the URL parser serialises it: lower-case, an IPv6 address in brackets. The host the
  // manifest's installer URL must name.
  std::string host;
  // "https://" and the host, without a port: what the update paths are appended to and what the
  // history records.
  std::string origin;
};

// The update base URL of a server address: trimmed of white space, parsed by the URL rules, and
// then https with a host, port 443, no user name or password, the path "/" and neither a query
// nor a fragment (an empty "?" or "#" counts). Pure.
[[nodiscard]] UpdateResult<UpdateBaseUrl> update_base_url(std::string_view server_address);

}  // namespace qm::client::updater
