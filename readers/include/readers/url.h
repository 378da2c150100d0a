#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::readers {

// The parts of an absolute URL after the standard URL rules (the WHATWG URL Standard), as far as
// this program reads URLs: server addresses and invite links. Hosts of the special schemes come
// out lower-cased and in canonical form (IPv4 and IPv6 addresses normalised); other schemes keep
// their host as written. A port equal to the scheme's default is dropped.
struct Url {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // "scheme://host[:port]" for a URL with a host.
  [[nodiscard]] std::string origin() const;
};

// Internationalised hosts of the special schemes come out in their ASCII form ("xn--" labels).
[[nodiscard]] std::optional<Url> parse_url(std::string_view text);

// True when every byte is an ASCII letter, digit, "-" or "_" (the empty text included): such a
// text is safe as one path segment and as an invite code.
[[nodiscard]] bool is_url_safe_token(std::string_view text);

}  // namespace qm::readers
