#include "domain_to_ascii.h"

#include <idn2.h>

#include <memory>

namespace qm::readers {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

bool needs_idna(std::string_view domain) {
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  for (std::size_t start = 0; start <= domain.size();) {
    auto end = domain.find('.', start);
    if (end == std::string_view::npos) end = domain.size();
    if (starts_with_ace_prefix(domain.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  if (!needs_idna(domain)) {
    std::string lower(domain);
    for (char& c : lower) c = ascii_lower(c);
    return lower;
  }
  // libidn2 reads a C string: a NUL would silently cut the domain short ("name%00.other" would
  // become "name"). A NUL is never part of a valid host anyway.
  if (domain.find('\0') != std::string_view::npos) return std::nullopt;

  // libidn2 adds IDNA2008's validity rules to the UTS #46 mapping, so it refuses a few names
  // that the URL rules alone would take (symbols such as emoji, a hyphen at either end of a
  // label or in its third and fourth place, labels over 63 bytes). A refused name is reported
  // as an invalid address; no name comes out in a different ASCII form.
  char* output = nullptr;
  const int status = idn2_to_ascii_8z(std::string(domain).c_str(), &output, IDN2_NONTRANSITIONAL);
  const std::unique_ptr<char, void (*)(void*)> owned(output, &idn2_free);
  if (status != IDN2_OK || !output || *output == '\0') return std::nullopt;
  return std::string(output);
}

}  // namespace qm::readers
