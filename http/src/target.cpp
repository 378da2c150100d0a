#include "target.h"

#include <algorithm>

#include "http/errc.h"
#include "readers/url.h"

namespace qm::http::detail {
namespace {

bool is_this_machine(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

// Bytes that may stand in a request line as they are: printable ASCII without the space.
// Anything else would end the line early or be read differently by the server.
bool is_request_line_text(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

boost::system::result<Target> parse_target(std::string_view url, bool https_only) {
  // The origin goes through the same URL parser as the server address check, so the host and
  // port connected to are always the ones the user was shown; the path and query after it are
  // sent as the caller wrote them. A second reading by other rules could take another host out
  // of the same text (an address that begins like an IPv4 address, for one).
  if (!is_request_line_text(url)) return errc::invalid_url;
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return errc::invalid_url;
  const auto authority_end = url.find_first_of("/?#\\", scheme_end + 3);
  const std::string_view path =
      authority_end == std::string_view::npos ? std::string_view("/") : url.substr(authority_end);
  if (!path.starts_with('/') || path.find_first_of("#\\") != std::string_view::npos) {
    return errc::invalid_url;
  }
  const auto parsed = readers::parse_url(url.substr(0, authority_end));
  if (!parsed || !parsed->host || parsed->host->empty() || !parsed->username.empty() ||
      !parsed->password.empty() || parsed->path != "/" || parsed->query || parsed->fragment) {
    return errc::invalid_url;
  }
  if (parsed->scheme != "https" && parsed->scheme != "http") return errc::invalid_url;

  Target target;
  target.tls = parsed->scheme == "https";
  const std::string& host = *parsed->host;
  const bool bracketed = host.starts_with('[');
  target.host = bracketed ? host.substr(1, host.size() - 2) : host;
  if (!target.tls && (https_only || !is_this_machine(target.host))) return errc::insecure_url;
  target.port = std::to_string(parsed->port.value_or(target.tls ? 443 : 80));
  target.origin = parsed->origin();
  target.host_header = target.origin.substr(parsed->scheme.size() + 3);
  target.path = std::string(path);
  return target;
}

}  // namespace qm::http::detail
