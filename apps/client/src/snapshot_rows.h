#pragma once

#include <cstdint>
#include <string>

#include "main_window.h"
#include "network/workspace.h"

namespace qm::client {

// "%H:%M" in the machine's local time for a server time (seconds since 1970 UTC); empty for an
// instant outside the calendar (years -262144 to 262143) or one the system cannot convert.
[[nodiscard]] std::string local_message_time(std::int64_t seconds_since_epoch);

// Puts a loaded workspace into the window: online, the current channel, and four new row models.
// Dialogs, the composer and the voice state are left alone. UI thread only.
void apply_state_snapshot(MainWindow& window, network::WorkspaceSnapshot snapshot);

}  // namespace qm::client
