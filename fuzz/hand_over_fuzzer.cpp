// The running instance's reading of a handed-over invite file, on any file content: a link is
// queued exactly when the file holds a valid invite link of at most 4096 bytes, as the link's
// normal spelling; a file that is not queued is removed, and one that is stays until it is.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client/src/startup/hand_over.h"
#include "client/src/startup/invite_link.h"
#include "platform/files.h"
#include "property.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm::client;
  const qm::fuzz::ScratchFolder folder;
  const auto invite_file = folder.path() / "incoming-invite.txt";
  QM_FUZZ_CHECK(!qm::platform::write_file_durably(
      invite_file, std::span<const std::uint8_t>(data, size), folder.path() / "written"));
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto expected = size <= 4096 ? parse_invite_argument(text) : std::nullopt;

  const HandOverInbox inbox(folder.path());
  std::optional<std::string> queued;
  bool brought_forward = false;
  // A full queue first: the link must wait in its file.
  poll_hand_over(
      inbox, [](const std::string&) { return false; }, [&] { brought_forward = true; });
  QM_FUZZ_CHECK(!brought_forward);
  QM_FUZZ_CHECK(std::filesystem::exists(invite_file) == expected.has_value());
  poll_hand_over(
      inbox,
      [&queued](const std::string& link) {
        queued = link;
        return true;
      },
      [&] { brought_forward = true; });
  QM_FUZZ_CHECK(queued == expected);
  QM_FUZZ_CHECK(brought_forward == expected.has_value());
  QM_FUZZ_CHECK(folder.names().empty());
  return 0;
}
