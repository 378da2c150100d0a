#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::readers {

// The ASCII form of a special URL's percent-decoded domain, as the URL rules' "domain to ASCII"
// gives it: an ASCII domain without "xn--" labels is only lower-cased; any other goes through
// UTS #46 non-transitional processing. nullopt when the domain has no valid ASCII form. The
// result still has to pass the host's own code-point and IPv4 checks.
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace qm::readers
