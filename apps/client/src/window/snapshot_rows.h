#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/src/network/workspace.h"
#include "client/ui/window/main_window.h"

namespace qm::client {

// "%H:%M" in the machine's local time for a server time (seconds since 1970 UTC); empty for an
// instant outside the calendar (years -262144 to 262143) or one the system cannot convert.
[[nodiscard]] std::string local_message_time(std::int64_t seconds_since_epoch);

// Puts a loaded workspace into the window: online, the current channel and its four lists.
// Dialogs, the composer and the voice state are left alone. UI thread only.
void apply_state_snapshot(MainWindow& window, network::WorkspaceSnapshot snapshot);

// Passes each row of the voice roster through `change`. UI thread only.
template <class Change>
void rebuild_voice_roster(MainWindow& window, Change change) {
  std::vector<VoiceRosterEntry> rows;
  if (const auto& current = window.voice().voice_roster.get_untracked()) {
    for (std::size_t i = 0; i < current->row_count(); ++i) {
      VoiceRosterEntry row = *current->row_data(i);
      change(row);
      rows.push_back(std::move(row));
    }
  }
  put_rows(window.voice().voice_roster, std::move(rows));
}

}  // namespace qm::client
