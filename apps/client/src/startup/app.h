#pragma once

#include <boost/system/result.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qm::client {

// The status the window opens with, before the server has answered.
inline constexpr std::string_view kWelcomeStatus =
    "Добро пожаловать в Quillmoor. Создай свой канал или открой приглашение.";

struct RunError {
  std::string text;
  // The restored account is in place, only the relaunch failed: the person must not be told
  // that the key was not replaced.
  bool account_restored = false;
};

// The whole program: reads the command line, picks and locks the data folder (or hands the
// request to the instance that has it), loads the identity and the profile, shows the window,
// runs the network worker and the event loop, and shuts down in order, relaunching itself after
// an account restore. UI (main) thread.
[[nodiscard]] boost::system::result<void, RunError> run(int& argc, char** argv);

}  // namespace qm::client
