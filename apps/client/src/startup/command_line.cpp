/*
 * Parses a copied argument list for options, their following values, an invite link and
 * whole-second counts.
 */
#include "client/src/startup/command_line.h"

#include <algorithm>
#include <limits>

#include "client/src/startup/invite_link.h"

namespace qm::client {

CommandLine::CommandLine(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

// Finds the first exact match only, so a repeated option keeps its first value.
std::optional<std::size_t> CommandLine::index_of(std::string_view option) const {
  auto found = std::find(arguments_.begin(), arguments_.end(), option);
  if (found == arguments_.end()) return std::nullopt;
  return static_cast<std::size_t>(found - arguments_.begin());
}

bool CommandLine::has(std::string_view option) const { return index_of(option).has_value(); }

std::optional<boost::system::result<std::string, std::string>> CommandLine::value_of(
    std::string_view option, std::string_view missing_value_text) const {
  auto index = index_of(option);
  if (!index) return std::nullopt;
  // The value is simply the next argument, so "--server --offline" yields "--offline"; only an
  // option in last position is an error.
  if (*index + 1 >= arguments_.size()) {
    return boost::system::result<std::string, std::string>(boost::system::in_place_error,
                                                           missing_value_text);
  }
  return boost::system::result<std::string, std::string>(boost::system::in_place_value,
                                                         arguments_[*index + 1]);
}

std::optional<std::string_view> CommandLine::invite_argument() const {
  // Starts at 1 to skip the program name; the first matching argument wins.
  for (std::size_t i = 1; i < arguments_.size(); ++i) {
    if (looks_like_invite_argument(arguments_[i])) return arguments_[i];
  }
  return std::nullopt;
}

// Accepts an optional leading plus followed by decimal digits only, so "+" alone, "-5" and "1.5"
// fail.
boost::system::result<std::uint64_t, std::string> parse_seconds(std::string_view text) {
  if (text.empty()) return std::string("cannot parse integer from empty string");
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::string("invalid digit found in string");
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::string("invalid digit found in string");
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Checks before multiplying. With value 1844674407370955161 and digit 6 the limit (max-6)/10
    // is 1844674407370955160, so 18446744073709551616 is rejected, while digit 5 gives limit
    // 1844674407370955161 and 18446744073709551615 passes.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return std::string("number too large to fit in target type");
    }
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace qm::client
