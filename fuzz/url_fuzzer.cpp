// The URL parser and the server address check on any text. The HTTP client must connect to
// exactly the host and port that the check reports, and send exactly the path it was given:
// a client that read addresses by other rules could send the session token elsewhere.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/src/profile/profile.h"
#include "property.h"
#include "readers/url.h"
#include "target.h"

namespace {

using qm::http::detail::Target;

std::string unbracketed(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return std::string(host);
}

// Where a connection to `url` must go.
void check_target_matches(const Target& target, const qm::readers::Url& url) {
  QM_FUZZ_CHECK(url.host.has_value());
  QM_FUZZ_CHECK(target.host == unbracketed(*url.host));
  QM_FUZZ_CHECK(target.tls == (url.scheme == "https"));
  const std::uint16_t default_port = target.tls ? 443 : 80;
  QM_FUZZ_CHECK(target.port == std::to_string(url.port.value_or(default_port)));
  QM_FUZZ_CHECK(target.origin == url.origin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = qm::readers::parse_url(text);

  // Whatever the client accepts as a request address, the URL parser reads alike.
  if (const auto target = qm::http::detail::parse_target(text)) {
    QM_FUZZ_CHECK(url.has_value());
    check_target_matches(*target, *url);
    QM_FUZZ_CHECK(target->path.starts_with('/'));
    QM_FUZZ_CHECK(target->path == "/" || text.ends_with(target->path));
  }

  const auto checked = qm::client::check_server_url(text);
  if (!checked) return 0;
  const auto origin = qm::readers::parse_url(*checked);
  QM_FUZZ_CHECK(origin.has_value() && origin->origin() == *checked);
  // Request addresses are the checked address followed by a path of the API.
  static constexpr std::array<std::string_view, 3> kPaths = {"/", "/v1/events?after=7",
                                                             "/v1/channels/%2E%2E/invites/a%2Fb"};
  for (const std::string_view path : kPaths) {
    const auto target = qm::http::detail::parse_target(*checked + std::string(path));
    QM_FUZZ_CHECK(target.has_value());
    check_target_matches(*target, *origin);
    QM_FUZZ_CHECK(target->path == path);
  }
  return 0;
}
