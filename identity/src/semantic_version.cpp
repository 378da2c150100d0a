/*
 * Parses and orders semantic version strings. parse_semantic_version peels off build metadata
 * after the first '+', then pre-release after the first '-' of what remains, then reads three
 * dot-separated core numbers. operator<=> compares the core numbers, then whether a pre-release
 * exists, then pre-release and build identifier lists, with numeric identifiers ranked by value
 * below alphanumeric ones.
 */
#include "identity/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace qm::identity {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_all_digits(std::string_view text) { return std::ranges::all_of(text, is_digit); }

bool is_identifier(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

bool has_leading_zero(std::string_view digits) { return digits.size() > 1 && digits[0] == '0'; }

// Refuses empty text, non-digits and leading zeros ("01"; a lone "0" passes); from_chars then
// fails past 2^64 - 1, so "18446744073709551616" yields nullopt.
std::optional<std::uint64_t> parse_core_number(std::string_view text) {
  if (text.empty() || !is_all_digits(text) || has_leading_zero(text)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits at '.'; nullopt when a part is not an identifier (empty ones included).
std::optional<std::vector<std::string>> parse_identifiers(std::string_view text) {
  std::vector<std::string> identifiers;
  for (;;) {
    // For example "rc.1" gives {"rc", "1"}, while "rc..1" or a trailing dot yields nullopt.
    const auto dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (!is_identifier(part)) return std::nullopt;
    identifiers.emplace_back(part);
    if (dot == std::string_view::npos) return identifiers;
    text.remove_prefix(dot + 1);
  }
}

// All-digit texts of any length by value: without leading zeros, more digits is more, and equal
// counts compare digit by digit.
std::strong_ordering compare_by_value(std::string_view a, std::string_view b) {
  // find_first_not_of gives npos for an all-zero text, so min clamps it and "000" becomes empty,
  // equal to "0"; "007" against "10" strips to "7" and "10", and fewer digits means less.
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (auto by_length = a.size() <=> b.size(); by_length != 0) return by_length;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = is_all_digits(a);
  const bool b_numeric = is_all_digits(b);
  if (a_numeric && b_numeric) {
    if (auto by_value = compare_by_value(a, b); by_value != 0) return by_value;
    // Equal values written differently (build metadata only): the shorter form first.
    return a.size() <=> b.size();
  }
  // A numeric identifier ranks below any alphanumeric one, so "1" < "alpha"; two alphanumeric ones
  // compare byte by byte in ASCII, uppercase before lowercase.
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  const std::size_t shared = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (auto order = compare_identifier(a[i], b[i]); order != 0) return order;
  }
  // With the shared prefix equal, the shorter list ranks lower: "alpha" < "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
  if (auto order = major <=> other.major; order != 0) return order;
  if (auto order = minor <=> other.minor; order != 0) return order;
  if (auto order = patch <=> other.patch; order != 0) return order;
  // Having no pre-release ranks above having one; having no build metadata ranks below.
  if (pre_release.empty() != other.pre_release.empty()) {
    // So 1.0.0-rc.1 < 1.0.0.
    return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto order = compare_lists(pre_release, other.pre_release); order != 0) return order;
  // Build lists take part: 1.0.0 < 1.0.0+1, since an empty list is the shorter one.
  return compare_lists(build, other.build);
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  // '+' is split first, so a '-' inside build metadata, as in 1.0.0+x-y, stays part of the build.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(text.substr(plus + 1));
    if (!build) return std::nullopt;
    version.build = std::move(*build);
    text = text.substr(0, plus);
  }
  // The first '-' starts the pre-release and later dashes stay inside identifiers: 1.0.0-rc-1 has
  // the single identifier "rc-1".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre_release = parse_identifiers(text.substr(dash + 1));
    if (!pre_release) return std::nullopt;
    // Numeric pre-release identifiers may not have leading zeros; build identifiers skip this
    // check, so "1.0.0+007" parses.
    if (std::ranges::any_of(*pre_release, [](const std::string& identifier) {
          return is_all_digits(identifier) && has_leading_zero(identifier);
        })) {
      return std::nullopt;
    }
    version.pre_release = std::move(*pre_release);
    text = text.substr(0, dash);
  }
  std::uint64_t* const numbers[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = i < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    auto number = parse_core_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *numbers[i] = *number;
    text.remove_prefix(std::min(dot + 1, text.size()));
  }
  if (!text.empty()) return std::nullopt;
  return version;
}

}  // namespace qm::identity
