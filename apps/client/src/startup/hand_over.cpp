/*
 * Carries requests from a second launch to the process that holds the data folder's lock, through
 * files in that folder. The second launch writes each request under a per-process pending name and
 * moves it into place. The running process's poll first removes pending files whose writers have
 * ended. It then consumes the show request. Finally it moves the invite file to a taken name
 * before reading it, and afterwards drops that file or moves it back, depending on whether the
 * queue accepted the invite.
 */
#include "client/src/startup/hand_over.h"

#include <charconv>
#include <cstdint>
#include <span>
#include <system_error>
#include <utility>

#include "client/src/startup/invite_link.h"
#include "platform/files.h"
#include "platform/process.h"

namespace qm::client {
namespace {

constexpr std::string_view kActivateFile = "activate-window.txt";
constexpr std::string_view kInviteFile = "incoming-invite.txt";
// Only the process that holds the folder's lock moves an invite here, and back.
constexpr std::string_view kTakenInviteFile = "incoming-invite.taken";
constexpr std::string_view kInvitePendingPrefix = "invite-";
constexpr std::string_view kActivatePendingPrefix = "activate-";
constexpr std::string_view kPendingSuffix = ".pending";
// The writer's limit on a link. The reader below accepts a larger file.
constexpr std::size_t kMaxHandedLinkBytes = 2048;
constexpr std::size_t kMaxInviteFileBytes = 4096;

// Views the text's own bytes, so the span is valid only while the text lives.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Example: prefix "invite-" and pid 4321 give "invite-4321.pending".
std::string pending_name(std::string_view prefix, int pid) {
  return std::string(prefix) + std::to_string(pid) + std::string(kPendingSuffix);
}

// The process id in "invite-{pid}.pending" or "activate-{pid}.pending", written as a launch
// writes it: decimal, positive, no leading zero.
std::optional<int> pending_writer(std::string_view name) {
  if (!name.ends_with(kPendingSuffix)) return std::nullopt;
  name.remove_suffix(kPendingSuffix.size());
  if (name.starts_with(kInvitePendingPrefix)) {
    name.remove_prefix(kInvitePendingPrefix.size());
  } else if (name.starts_with(kActivatePendingPrefix)) {
    name.remove_prefix(kActivatePendingPrefix.size());
  } else {
    return std::nullopt;
  }
  int pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  // Rejected examples: "invite-0123.pending" (leading zero), "invite-12a.pending" (digits stop
  // before the end), "invite-.pending" (no digits; the error check comes before front() is
  // reached) and a number too large for int.
  if (error != std::errc{} || end != name.data() + name.size() || pid <= 0 || name.front() == '0') {
    return std::nullopt;
  }
  return pid;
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
  const int pid = platform::current_process_id();
  if (invite_link) {
    // Checked before anything is written, so an overlong link leaves no file behind.
    if (invite_link->size() > kMaxHandedLinkBytes) {
      return boost::system::result<void, std::string>(boost::system::in_place_error,
                                                      "Слишком длинная ссылка приглашения");
    }
    // The pending name is unique per process, so two launches at once never mix their links,
    // and the move makes the invite appear complete or not at all.
    if (auto ec =
            platform::write_file_durably(data_folder / kInviteFile, bytes_of(*invite_link),
                                         data_folder / pending_name(kInvitePendingPrefix, pid))) {
      return failure(ec);
    }
  }
  // The invite is already in place before the show request appears. Every launch asks for the
  // window, whether or not it carried a link.
  if (auto ec =
          platform::write_file_durably(data_folder / kActivateFile, bytes_of("show"),
                                       data_folder / pending_name(kActivatePendingPrefix, pid))) {
    return failure(ec);
  }
  return {};
}

HandOverInbox::HandOverInbox(std::filesystem::path data_folder)
    : data_folder_(std::move(data_folder)),
      activate_path_(data_folder_ / kActivateFile),
      invite_path_(data_folder_ / kInviteFile),
      taken_path_(data_folder_ / kTakenInviteFile) {}

bool HandOverInbox::take_activation_request() const {
  std::error_code ec;
  // True only when the file existed and was removed. Any error is caught in ec and gives false.
  return std::filesystem::remove(activate_path_, ec);
}

std::optional<std::string> HandOverInbox::take_invite() const {
  // One taken before this process (or an earlier one on this folder) ended goes first.
  give_back_invite();
  // Any failure, including no invite waiting, gives nothing to take.
  if (platform::move_file_durably(invite_path_, taken_path_, platform::Replace::no)) {
    return std::nullopt;
  }
  // When reading fails, bytes is empty and the file is treated as a bad one.
  auto bytes = platform::read_file(taken_path_, kMaxInviteFileBytes);
  auto link = bytes ? parse_invite_argument(std::string_view(
                          reinterpret_cast<const char*>(bytes->data()), bytes->size()))
                    : std::nullopt;
  // A file that can't be read or parsed is removed rather than tried again on every poll.
  if (!link) drop_taken_invite();
  return link;
}

void HandOverInbox::drop_taken_invite() const { (void)platform::remove_file(taken_path_); }

void HandOverInbox::give_back_invite() const {
  const auto ec = platform::move_file_durably(taken_path_, invite_path_, platform::Replace::no);
  // When both files exist, the newer hand-over wins. Any other failure leaves the taken file for
  // the next take_invite.
  if (ec == boost::system::errc::file_exists) drop_taken_invite();
}

void HandOverInbox::remove_abandoned_temporaries() const {
  std::error_code ec;
  // Any error while listing the folder ends the sweep silently.
  for (auto entry = std::filesystem::directory_iterator(data_folder_, ec);
       !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
    const auto writer = pending_writer(entry->path().filename().string());
    // Only names in the pending pattern count, and only those whose writer process no longer
    // exists are removed.
    if (writer && !platform::process_exists(*writer)) (void)platform::remove_file(entry->path());
  }
}

void poll_hand_over(const HandOverInbox& inbox,
                    const std::function<bool(const std::string&)>& queue_invite,
                    const std::function<void()>& bring_to_front) {
  inbox.remove_abandoned_temporaries();
  // Consumed here: a show request that was not honoured now would be lost.
  const bool activate = inbox.take_activation_request();
  bool queued = false;
  if (auto link = inbox.take_invite()) {
    // A false answer leaves the invite for the next tick.
    queued = queue_invite(*link);
    if (queued) {
      inbox.drop_taken_invite();
    } else {
      inbox.give_back_invite();
    }
  }
  // Example: a show request along with an invite the full queue refused still brings the window
  // forward. So does a queued invite with no show request.
  if (queued || activate) bring_to_front();
}

}  // namespace qm::client
