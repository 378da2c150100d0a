/*
 * Passes a later launch's request to the running instance through files in the data folder. The
 * second launch writes the invite link and then a "show" marker. Each is a durable write through a
 * pending file named with its process id. The running instance, on each poll, removes the marker,
 * then reads and checks the invite file. It removes that file only once the link has been queued.
 * All reader-side failures are silent.
 */
#include "hand_over.h"

#include <cstdint>
#include <span>

#include "invite_link.h"
#include "platform/files.h"
#include "platform/process.h"

namespace qm::client {
namespace {

constexpr std::string_view kActivateFile = "activate-window.txt";
constexpr std::string_view kInviteFile = "incoming-invite.txt";
// The reader's cap is larger than the writer's, so any link that passed the writer's limit fits
// when read.
constexpr std::size_t kMaxHandedLinkBytes = 2048;
constexpr std::size_t kMaxInviteFileBytes = 4096;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  // A view over the text's own bytes with no copy. The text must outlive the span; the literal
  // "show" always does.
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

boost::system::result<void, std::string> failure(const platform::error_code& ec) {
  return boost::system::result<void, std::string>(boost::system::in_place_error,
                                                  platform::error_text(ec));
}

}  // namespace

platform::Result<platform::FileLock> lock_data_folder(const std::filesystem::path& data_folder) {
  return platform::FileLock::try_acquire(data_folder / "instance.lock");
}

boost::system::result<void, std::string> hand_over_to_running_instance(
    const std::filesystem::path& data_folder, const std::optional<std::string>& invite_link) {
  // The pid goes into the pending file names, so concurrent launches write through different
  // temporaries.
  const std::string pid = std::to_string(platform::current_process_id());
  if (invite_link) {
    if (invite_link->size() > kMaxHandedLinkBytes) {
      return boost::system::result<void, std::string>(boost::system::in_place_error,
                                                      "Слишком длинная ссылка приглашения");
    }
    // The pending name is unique per process, so two launches at once never mix their links,
    // and the move makes the invite appear complete or not at all.
    if (auto ec = platform::write_file_durably(data_folder / kInviteFile, bytes_of(*invite_link),
                                               data_folder / ("invite-" + pid + ".pending"))) {
      return failure(ec);
    }
  }
  // The invite is written first, so a failure writing it returns before any show request is left
  // behind.
  if (auto ec = platform::write_file_durably(data_folder / kActivateFile, bytes_of("show"),
                                             data_folder / ("activate-" + pid + ".pending"))) {
    return failure(ec);
  }
  return {};
}

HandOverInbox::HandOverInbox(std::filesystem::path data_folder)
    : activate_path_(data_folder / kActivateFile), invite_path_(data_folder / kInviteFile) {}

bool HandOverInbox::take_activation_request() const {
  std::error_code ec;
  // The `error_code` overload returns true only when a file was actually removed. A missing file
  // or an error gives false.
  return std::filesystem::remove(activate_path_, ec);
}

std::optional<std::string> HandOverInbox::peek_invite() const {
  auto bytes = platform::read_file(invite_path_, kMaxInviteFileBytes);
  if (!bytes) {
    // A missing file just means no invite. Any other read failure removes the file, so it is not
    // retried on every poll.
    if (bytes.error() != boost::system::errc::no_such_file_or_directory) remove_invite();
    return std::nullopt;
  }
  auto link = parse_invite_argument(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  // Contents that fail the command-line link rules are removed.
  if (!link) remove_invite();
  return link;
}

// The result is discarded; a failed removal stays silent.
void HandOverInbox::remove_invite() const { (void)platform::remove_file(invite_path_); }

void poll_hand_over(const HandOverInbox& inbox,
                    const std::function<bool(const std::string&)>& queue_invite,
                    const std::function<void()>& bring_to_front) {
  // Consumed here: a show request that was not honoured now would be lost.
  const bool activate = inbox.take_activation_request();
  // Example: no marker and a queue with room, then the link is queued and removed and the window
  // comes forward. With a full queue and no marker, the file stays and nothing comes forward.
  bool queued = false;
  if (auto link = inbox.peek_invite()) {
    queued = queue_invite(*link);
    if (queued) inbox.remove_invite();
  }
  if (queued || activate) bring_to_front();
}

}  // namespace qm::client
