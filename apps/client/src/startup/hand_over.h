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

  // The handed-over invite link, checked by the same rules as a link on the command line. Its
  // file is first moved to a name only the running process uses, so that a link handed over
  // while this one is being read lands in a new file instead of going with the old one. A file
  // that holds anything else is removed and gives nullopt.
  [[nodiscard]] std::optional<std::string> take_invite() const;
  // The taken invite was queued: it is done with.
  void drop_taken_invite() const;
  // The taken invite found no room in the queue: it goes back to wait for the next poll, unless
  // a newer hand-over has taken its place, which replaces it as any later hand-over would.
  void give_back_invite() const;

  // Removes the temporaries of second launches that ended before they moved them into place.
  // A launch that still runs keeps its own.
  void remove_abandoned_temporaries() const;

 private:
  std::filesystem::path data_folder_;
  std::filesystem::path activate_path_;
  std::filesystem::path invite_path_;
  std::filesystem::path taken_path_;
};

// One tick of the running process's poll. A handed-over invite goes to `queue_invite` (false:
// no room, the invite waits for the next tick); the window comes forward through `bring_to_front`
// when an invite was queued or a show request came, whatever became of the invite.
void poll_hand_over(const HandOverInbox& inbox,
                    const std::function<bool(const std::string&)>& queue_invite,
                    const std::function<void()>& bring_to_front);

}  // namespace qm::client
