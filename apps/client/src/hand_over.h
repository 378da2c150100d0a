#pragma once

#include <boost/system/result.hpp>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_lock.h"

namespace qm::client {

// One process works on a data folder at a time. A later launch leaves its request in small
// files of the folder and ends; the running process picks them up on its next poll.

// The running instance's claim on the folder ("instance.lock"). Another holder gives
// platform::errc::lock_held; any other failure is a real error that must end start-up.
[[nodiscard]] platform::Result<platform::FileLock> lock_data_folder(
    const std::filesystem::path& data_folder);

// The second launch's side: hands an invite link (already normalised) and a request to show the
// window to the running instance. The error is the text for the start-up failure.
[[nodiscard]] boost::system::result<void, std::string> hand_over_to_running_instance(
    const std::filesystem::path& data_folder, const std::optional<std::string>& invite_link);

// The running process's side, called by its poll on the UI thread. Every failure is silent.
class HandOverInbox {
 public:
  explicit HandOverInbox(std::filesystem::path data_folder);

  // True when a show request was waiting; the request is consumed.
  [[nodiscard]] bool take_activation_request() const;

  // The handed-over invite link, checked by the same rules as a link on the command line.
  // A file that holds anything else is removed and gives nullopt. A valid link stays in its file
  // until `remove_invite` confirms it was queued, so a full command queue only delays it.
  [[nodiscard]] std::optional<std::string> peek_invite() const;
  void remove_invite() const;

 private:
  std::filesystem::path activate_path_;
  std::filesystem::path invite_path_;
};

// One tick of the running process's poll. A handed-over invite goes to `queue_invite` (false:
// no room, the file stays for the next tick); the window comes forward through `bring_to_front`
// when an invite was queued or a show request came, whatever became of the invite.
void poll_hand_over(const HandOverInbox& inbox,
                    const std::function<bool(const std::string&)>& queue_invite,
                    const std::function<void()>& bring_to_front);

}  // namespace qm::client
