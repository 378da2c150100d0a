/*
 * Checks invite links and rewrites them in one spelling, with a shared URL test behind two entry
 * points. The command-line form is silent on failure and drops any number of leading slashes of
 * the code. The pasted form trims white space, limits length, refuses control characters and
 * returns a message for each failure. Both reduce the link to its code and rebuild it with
 * normalised_invite_link.
 */
#include "client/src/startup/invite_link.h"

#include "readers/text.h"
#include "readers/url.h"

namespace qm::client {
namespace {

constexpr std::string_view kScheme = "quillmoor";
constexpr std::size_t kMaxCodeBytes = 256;
constexpr std::size_t kMaxPastedBytes = 2048;

constexpr std::string_view kEmptyText = "Буфер обмена пуст. Скопируй ссылку приглашения у друга.";
constexpr std::string_view kTooLong = "Ссылка слишком длинная. Скопируй приглашение Quillmoor.";
constexpr std::string_view kNotALink =
    "В буфере нет ссылки Quillmoor. Скопируй приглашение у друга.";

// The parts every invite link must have and must not have, whatever its path.
std::optional<readers::Url> parse_invite_url(std::string_view text) {
  auto url = readers::parse_url(text);
  // User info, a port, a query or a fragment each make the link invalid, so only scheme, host and
  // path remain.
  if (!url || url->scheme != kScheme || url->host != "invite" || !url->username.empty() ||
      !url->password.empty() || url->port || url->query || url->fragment) {
    return std::nullopt;
  }
  return url;
}

bool is_valid_code(std::string_view code) {
  // A code is 1 to 256 bytes and must pass the token check.
  return !code.empty() && code.size() <= kMaxCodeBytes && readers::is_url_safe_token(code);
}

}  // namespace

std::string normalised_invite_link(std::string_view code) {
  return std::string("quillmoor://invite/").append(code);
}

bool looks_like_invite_argument(std::string_view argument) {
  constexpr std::string_view kPrefix = "quillmoor:";
  // Checked first so that the loop below never indexes past the argument.
  if (argument.size() < kPrefix.size()) return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    char c = argument[i];
    // Only ASCII letters are folded, so "QUILLMOOR:" and "QuillMoor:" both match.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPrefix[i]) return false;
  }
  return true;
}

std::optional<std::string> parse_invite_argument(std::string_view argument) {
  auto url = parse_invite_url(argument);
  if (!url) return std::nullopt;
  std::string_view code = url->path;
  while (!code.empty() && code.front() == '/') code.remove_prefix(1);
  if (!is_valid_code(code)) return std::nullopt;
  return normalised_invite_link(code);
}

boost::system::result<std::string, std::string> parse_invite_link(std::string_view text) {
  auto failure = [](std::string_view message) {
    return boost::system::result<std::string, std::string>(boost::system::in_place_error, message);
  };
  std::string_view trimmed = readers::trim_white_space(text);
  // Tested first, so text of white space alone gets the empty-clipboard message.
  if (trimmed.empty()) return failure(kEmptyText);
  if (trimmed.size() > kMaxPastedBytes) return failure(kTooLong);
  if (readers::has_control_character(trimmed)) return failure(kNotALink);

  auto url = parse_invite_url(trimmed);
  if (!url || !url->path.starts_with('/')) return failure(kNotALink);
  std::string_view code = std::string_view(url->path).substr(1);
  // Only one trailing slash goes: "/abc/" gives "abc", while "/abc//" leaves "abc/" for the token
  // check.
  if (code.ends_with('/')) code.remove_suffix(1);
  if (!is_valid_code(code)) return failure(kNotALink);
  return boost::system::result<std::string, std::string>(boost::system::in_place_value,
                                                         normalised_invite_link(code));
}

}  // namespace qm::client
