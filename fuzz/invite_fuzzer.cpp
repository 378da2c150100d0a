// The invite link readers on any text: the paste reader of the join dialog, the command-line
// argument and its recognition. Every link they give is the one normalised spelling with a code
// of 1 to 256 safe bytes, reads back as itself through each reader, and the two readers never
// give different links for one text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/src/startup/command_line.h"
#include "client/src/startup/invite_link.h"
#include "property.h"
#include "readers/url.h"

namespace {

constexpr std::string_view kPrefix = "quillmoor://invite/";

void check_normalised(const std::string& link) {
  QM_FUZZ_CHECK(link.starts_with(kPrefix));
  const std::string_view code = std::string_view(link).substr(kPrefix.size());
  QM_FUZZ_CHECK(!code.empty() && code.size() <= 256 && qm::readers::is_url_safe_token(code));
  const auto pasted = qm::client::parse_invite_link(link);
  QM_FUZZ_CHECK(pasted && *pasted == link);
  QM_FUZZ_CHECK(qm::client::parse_invite_argument(link) == link);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm::client;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto pasted = parse_invite_link(text);
  if (pasted) check_normalised(*pasted);
  const auto argument = parse_invite_argument(text);
  if (argument) check_normalised(*argument);
  if (pasted && argument) QM_FUZZ_CHECK(*pasted == *argument);

  // Start-up takes the first argument after the program path that looks like a link.
  const CommandLine command_line({"quillmoor", "--offline", std::string(text)});
  const auto recognised = command_line.invite_argument();
  QM_FUZZ_CHECK(recognised.has_value() == looks_like_invite_argument(text));
  if (recognised) QM_FUZZ_CHECK(*recognised == text);
  return 0;
}
