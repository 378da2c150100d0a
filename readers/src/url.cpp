/*
 * Parses absolute URLs by cutting the stripped input apart: scheme, then fragment and query, then
 * an authority split into userinfo, host and port, and the rest as path. There is no base URL, so
 * text without a scheme fails. Bracketed hosts go through the IPv6 parser and serialiser; other
 * non-special hosts are only checked for forbidden bytes; special ones are percent-decoded, passed
 * to domain_to_ascii, checked again and read as IPv4 when their last label is a number. Paths
 * under a host or a special scheme have "." and ".." resolved; others stay opaque.
 */
#include "readers/url.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

#include "domain_to_ascii.h"
#include "readers/text.h"

namespace qm::readers {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  return ascii_lower(c) - 'a' + 10;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special(std::string_view scheme) { return default_port(scheme) || scheme == "file"; }

// The parser ignores leading and trailing C0 controls and spaces, and tabs and line breaks
// anywhere.
std::string strip_input(std::string_view text) {
  auto first =
      text.find_first_not_of(std::string_view("\0\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a"
                                              "\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14"
                                              "\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e"
                                              "\x1f ",
                                              33));
  if (first == std::string_view::npos) return {};
  std::size_t last = text.size();
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  std::string out;
  for (char c : text.substr(first, last - first)) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only "%" followed by two hex digits is decoded, to one byte of any value including NUL; "%4"
    // and "%zz" are copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) &&
        is_hex_digit(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or "0" octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int base = 10;
  // "0x" marks base 16 and a leading "0" with more after it base 8, so "0x1A" is 26, "010" is 8
  // and "09" fails; a bare "0x" reads as 0.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    base = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    base = 8;
  }
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    int digit = -1;
    if (base == 16 && is_hex_digit(c)) digit = hex_value(c);
    if (base != 16 && is_ascii_digit(c) && c - '0' < base) digit = c - '0';
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Stops before the 64-bit value can overflow; any part above 0xFFFFFFFF fails the range checks
    // in parse_ipv4 anyway.
    if (value > 0xFFFFFFFFull * 256) return std::nullopt;  // far past any valid address
  }
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool ends_in_a_number(std::string_view host) {
  auto parts = split(host, '.');
  // One trailing dot is ignored, so "0x7f.0.0.1." is judged by "1"; "" and "." never end in a
  // number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // A last label of decimal digits, or "0x" followed only by hex digits, counts: "example.1" does,
  // "1.example" does not.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         last.substr(2).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split(host, '.');
  // Only a single trailing dot is allowed; an empty label anywhere else fails in
  // parse_ipv4_number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  char out[16];
  std::snprintf(out, sizeof out, "%u.%u.%u.%u", static_cast<unsigned>(address >> 24 & 0xFF),
                static_cast<unsigned>(address >> 16 & 0xFF),
                static_cast<unsigned>(address >> 8 & 0xFF), static_cast<unsigned>(address & 0xFF));
  return out;
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6_pieces(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return k < input.size() ? input[k] : '\0'; };
  if (at(0) == ':') {
    if (at(1) != ':') return std::nullopt;
    i = 2;
    // Skipping a piece index reserves at least one zero piece for "::": for "::1", compress is 1,
    // the 1 is stored in piece 1, and the move below shifts it to piece 7.
    compress = ++piece;
  }
  while (i < input.size()) {
    // A ninth piece fails, and a second "::" fails just below.
    if (piece == 8) return std::nullopt;
    if (at(i) == ':') {
      if (compress) return std::nullopt;
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits are read per piece, so in "12345" the fifth digit is left over and
    // fails at the check further down.
    while (length < 4 && is_hex_digit(at(i))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(i)));
      ++i;
      ++length;
    }
    if (at(i) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0 || piece > 6) return std::nullopt;
      i -= length;
      int numbers_seen = 0;
      while (i < input.size()) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(i) != '.' || numbers_seen >= 4) return std::nullopt;
          ++i;
        }
        if (!is_ascii_digit(at(i))) return std::nullopt;
        while (is_ascii_digit(at(i))) {
          int digit = at(i) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = digit;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + digit;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++i;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    // After a piece comes either ":" with more text after it, or the end; a trailing ":" or any
    // other byte fails.
    if (at(i) == ':') {
      ++i;
      if (i >= input.size()) return std::nullopt;
    } else if (i < input.size()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // The pieces written after the compression point move, last first, to the end of the array,
    // leaving zeros between; without "::" exactly eight pieces are required.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialise_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The longest run of two or more zero pieces is written as "::".
  std::size_t best_start = 8, best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = (j == i) ? i + 1 : j;
  }
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (i == best_start) {
      // At piece 0 both colons are written; elsewhere the previous piece already wrote one, and an
      // all-zero address gives "[::]".
      out += (i == 0) ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    char piece[8];
    std::snprintf(piece, sizeof piece, "%x", static_cast<unsigned>(address[i]));
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

bool is_forbidden_host_byte(char c) {
  constexpr std::string_view kForbidden("\0\t\n\r #/:<>?@[\\]^|", 18);
  return kForbidden.find(c) != std::string_view::npos;
}

std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return std::nullopt;
    auto pieces = parse_ipv6_pieces(input.substr(1, input.size() - 2));
    if (!pieces) return std::nullopt;
    return serialise_ipv6(*pieces);
  }
  // Hosts of other schemes are kept as written: no percent-decoding and no lower-casing.
  if (!special) {
    for (char c : input) {
      if (is_forbidden_host_byte(c)) return std::nullopt;
    }
    return std::string(input);
  }
  // Decoding comes first, so "ex%41mple.com" becomes "exAmple.com" and then "example.com".
  auto domain = domain_to_ascii(percent_decode(input));
  if (!domain || domain->empty()) return std::nullopt;
  for (char c : *domain) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || byte < 0x20 || byte == 0x7F || c == '%' || is_forbidden_host_byte(c)) {
      return std::nullopt;
    }
  }
  if (ends_in_a_number(*domain)) return parse_ipv4(*domain);
  return domain;
}

bool is_single_dot(std::string_view segment) {
  return segment == "." || segment == "%2e" || segment == "%2E";
}

bool is_double_dot(std::string_view segment) {
  if (segment == "..") return true;
  if (segment.size() < 4 || segment.size() > 6) return false;
  std::string lower;
  for (char c : segment) lower.push_back(ascii_lower(c));
  return lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Resolves "." and ".." segments the way the parser does while it reads a path.
std::string normalise_path(std::string_view path, bool special) {
  std::string unified(path);
  if (special) {
    for (char& c : unified) {
      if (c == '\\') c = '/';
    }
  }
  if (unified.empty()) return special ? "/" : "";
  // A non-empty path starts with a slash here, as parse_url checks, so that byte is skipped before
  // splitting.
  auto segments = split(std::string_view(unified).substr(1), '/');
  std::vector<std::string_view> kept;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    bool last = i + 1 == segments.size();
    // ".." drops the segment before it, if any; as the last segment it, like a final ".", leaves
    // an empty segment so the trailing slash stays: "/a/b/.." gives "/a/".
    if (is_double_dot(segments[i])) {
      if (!kept.empty()) kept.pop_back();
      if (last) kept.emplace_back();
    } else if (is_single_dot(segments[i])) {
      if (last) kept.emplace_back();
    } else {
      kept.push_back(segments[i]);
    }
  }
  std::string out;
  for (auto segment : kept) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

std::string Url::origin() const {
  std::string out = scheme + "://" + host.value_or("");
  if (port) out += ":" + std::to_string(*port);
  return out;
}

std::optional<Url> parse_url(std::string_view text) {
  const std::string input = strip_input(text);
  std::string_view rest(input);

  // The scheme is an ASCII letter followed by letters, digits, "+", "-" or "."; a colon must
  // follow it.
  if (rest.empty() || !is_ascii_alpha(rest[0])) return std::nullopt;
  std::size_t colon = 1;
  while (colon < rest.size() && (is_ascii_alpha(rest[colon]) || is_ascii_digit(rest[colon]) ||
                                 rest[colon] == '+' || rest[colon] == '-' || rest[colon] == '.')) {
    ++colon;
  }
  if (colon >= rest.size() || rest[colon] != ':') return std::nullopt;

  Url url;
  for (char c : rest.substr(0, colon)) url.scheme.push_back(ascii_lower(c));
  rest.remove_prefix(colon + 1);
  const bool special = is_special(url.scheme);

  // Fragment and query end the URL whatever scheme it has.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };
  bool has_authority = false;
  // Special schemes other than "file" skip any number of slashes or backslashes, so
  // "https:example.com" reaches the host; other schemes need a leading "//".
  if (special && url.scheme != "file") {
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
    has_authority = true;
  } else if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
    rest.remove_prefix(2);
    has_authority = true;
  }

  if (has_authority) {
    std::size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end])) ++end;
    std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);

    // The last "@" separates the userinfo, so in "a@b@host" it is "a@b"; the password starts after
    // its first ":".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      authority.remove_prefix(at + 1);
      auto separator = userinfo.find(':');
      url.username = std::string(userinfo.substr(0, separator));
      if (separator != std::string_view::npos) {
        url.password = std::string(userinfo.substr(separator + 1));
      }
    }

    std::string_view host_text = authority;
    auto bracket = authority.rfind(']');
    auto port_colon = authority.rfind(':');
    // Only a colon after any "]" starts the port, so "[::1]:8080" keeps the bracketed colons in
    // the host.
    if (port_colon != std::string_view::npos &&
        (bracket == std::string_view::npos || port_colon > bracket)) {
      host_text = authority.substr(0, port_colon);
      std::string_view port_text = authority.substr(port_colon + 1);
      if (!port_text.empty()) {
        unsigned long value = 0;
        auto [end_ptr, ec] =
            std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
        if (ec != std::errc{} || end_ptr != port_text.data() + port_text.size() || value > 65535) {
          return std::nullopt;
        }
        if (default_port(url.scheme) != value) url.port = static_cast<std::uint16_t>(value);
      }
    }
    // An empty host is refused for special schemes other than "file"; elsewhere it is allowed only
    // without userinfo or port.
    if (host_text.empty()) {
      if (special && url.scheme != "file") return std::nullopt;
      if (!url.username.empty() || !url.password.empty() || url.port) return std::nullopt;
      url.host = "";
    } else {
      url.host = parse_host(host_text, special);
      if (!url.host) return std::nullopt;
    }
    if (url.scheme == "file" && url.host == "localhost") url.host = "";
  }

  if (url.host || special) {
    if (!rest.empty() && !is_slash(rest.front())) return std::nullopt;
    url.path = normalise_path(rest, special);
  } else {
    url.path = std::string(rest);  // an opaque path, as in "mailto:someone"
  }
  return url;
}

bool is_url_safe_token(std::string_view text) {
  for (char c : text) {
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '-' && c != '_') return false;
  }
  return true;
}

}  // namespace qm::readers
