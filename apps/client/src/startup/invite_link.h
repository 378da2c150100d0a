#pragma once

#include <boost/system/result.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qm::client {

// "quillmoor://invite/{code}", the one spelling of an invite link the rest of the program sees.
[[nodiscard]] std::string normalised_invite_link(std::string_view code);

// True when a command-line argument is meant as an invite link: it starts with "quillmoor:",
// compared without regard to the case of A to Z.
[[nodiscard]] bool looks_like_invite_argument(std::string_view argument);

// The invite link given on the command line, normalised; nullopt when it is not a valid link.
// Leading slashes of the code are dropped ("quillmoor://invite//abc" is accepted).
[[nodiscard]] std::optional<std::string> parse_invite_argument(std::string_view argument);

// An invite link pasted or handed over by a person: the normalised link, or the Russian message
// that says what is wrong with the text. One trailing slash of the code is forgiven.
[[nodiscard]] boost::system::result<std::string, std::string> parse_invite_link(
    std::string_view text);

}  // namespace qm::client
